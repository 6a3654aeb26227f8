/*
 * Turns seconds since 1970 into UTC text by integer arithmetic alone: whole days become a date,
 * the remaining seconds the time of day.
 */
#include "batch/geopackage_time.h"

#include <cstdio>

namespace veltra::batch {

std::string GeoPackageTime(std::int64_t unixSeconds) {
  constexpr std::int64_t kYear10000 = 253402300800;  // 10000-01-01T00:00:00Z
  if (unixSeconds >= kYear10000) return kLatestGeoPackageTime;
  // The civil date of a day count (days from 1970-01-01), by the proleptic Gregorian calendar.
  std::int64_t days = unixSeconds / 86400;
  std::int64_t seconds = unixSeconds % 86400;
  // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1, second
  // 86399, hence 1969-12-31T23:59:59.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // Day 0 moves to 1 March of year 0, so that a leap day ends its year; 1970-01-01 becomes day
  // 135080 of era 4, year 369 in it, day 306.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[160];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.000Z",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace veltra::batch
