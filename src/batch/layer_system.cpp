#include "batch/layer_system.h"

#include <string>

#include "textio/platform.h"

namespace veltra::batch {

namespace {

// The whole text of a small file (a .prj); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text) {
  platform::File file;
  if (platform::OpenForReading(path, file)) return false;
  char buffer[16 * 1024];
  std::size_t got = 0;
  bool read = true;
  for (;;) {
    if (platform::Read(file, buffer, sizeof buffer, got)) {
      read = false;
      break;
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > 1024 * 1024) {  // no WKT is that long
      read = false;
      break;
    }
  }
  platform::Close(file);
  return read;
}

}  // namespace

gpkg::CoordinateSystem SystemOfLayers(const ExportTables& tables, bool given,
                                      const gpkg::CoordinateSystem& system, bool& undefined) {
  undefined = false;
  if (given) return system;
  std::string wkt;
  if (ReadWholeFile(tables.prjPath, wkt) && !wkt.empty()) return gpkg::WktSystem(wkt);
  undefined = true;
  return {};
}

}  // namespace veltra::batch
