#include "export/point_file.h"

namespace veltra {

void WriteMarkerLine(WriteChannel& channel, std::int64_t sectionNumber) {
  WriteChar(channel, kPointFileMarker);
  WriteInteger(channel, sectionNumber, kMarkerNumberWidth);
  EndLine(channel);
}

}  // namespace veltra
