// The time of a GeoPackage's gpkg_contents.last_change: a count of seconds since 1970 as the
// civil time in UTC, by the proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string>

namespace veltra::batch {

// "2027-01-02T03:04:05.000Z" of `unixSeconds`. The standard takes a four-digit year: a time
// beyond the last millisecond of 9999 is written as that, kLatestGeoPackageTime.
std::string GeoPackageTime(std::int64_t unixSeconds);
inline constexpr const char* kLatestGeoPackageTime = "9999-12-31T23:59:59.999Z";

}  // namespace veltra::batch
