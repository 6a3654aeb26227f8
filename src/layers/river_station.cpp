/*
 * Drops one trailing star, then leaves it to ReadDouble what counts as a number.
 */
#include "layers/river_station.h"

#include "number/read_double.h"

namespace veltra {

std::optional<double> RiverStation(std::string_view station) {
  // back() on an empty view is undefined.
  if (!station.empty() && station.back() == '*') station.remove_suffix(1);
  const DoubleRead read = ReadDouble(station);
  if (read.status != DoubleStatus::Ok) return std::nullopt;
  return read.value;
}

}  // namespace veltra
