// The number of a station, for the layers' river_station column: a station is kept as written
// (TEXT), which sorts as text ("10" before "9") and needs a cast in a filter; river_station is
// the same station as a REAL that sorts and compares as the river's distances do.
#pragma once

#include <optional>
#include <string_view>

namespace veltra {

// The double nearest to `station` as the layers read every number (number/read_double.h), a
// star that marks an interpolated station at its end left out ("1050.5*" is 1050.5); nothing
// where the text is no number ("upstream", "12+50", "").
std::optional<double> RiverStation(std::string_view station);

}  // namespace veltra
