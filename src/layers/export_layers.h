// An export's records (export/export_records.h) as the layers of its GeoPackage, and its ground
// points as the plain table NAME.points.csv: a sink for the whole-export reader that turns each
// block into features the moment it ends.
//
// The workbook NAME.xlsx gets the same rows as the cross-section layer's attributes and the
// points table.
//
// The layers, in the order they are declared (a layer without a feature is not written):
//   cross_sections (LINESTRING, the cut line), surface_lines (LINESTRINGZ), surface_points
//   (POINTZ), bank_points (POINT), water_surface_extents (LINESTRING), centerlines (LINESTRING,
//   Z or ZM where every vertex of the layer has them), network_points (POINT), flood_extents
//   (MULTIPOLYGON), storage_areas, ineffective_areas, blocked_obstructions (POLYGON), levees
//   (LINESTRING, Z where every vertex has one), structures (LINESTRING), structure_profiles
//   (LINESTRINGZ), and the attributes table header (name, value).
// The cross-sections get one wse_ column per profile of the header that came before them.
//
// The geometry type of centerlines and levees depends on every vertex of the layer, so their
// features are kept until FinishLayers writes them; every other feature is written as its block
// ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_blocks.h"
#include "export/export_records.h"
#include "gpkg/geopackage.h"
#include "textio/write_channel.h"
#include "workbook/workbook.h"

namespace veltra {

struct LayerWriter {
  gpkg::GeoPackage* geoPackage = nullptr;  // null: no GeoPackage asked for
  WriteChannel* pointsTable = nullptr;     // NAME.points.csv; null: not asked for
  // NAME.xlsx; null: not asked for. Its sheets: cross_sections (the layer's attributes, one row
  // a section) and ground_points (the points table's columns, one row a point).
  workbook::Workbook* workbook = nullptr;
  int sectionSheet = -1, pointSheet = -1;
  std::vector<workbook::Cell> cells;  // scratch

  // The tables' numbers of the ground points of the section being read (X, Y as the table pass
  // reads them), for the Station: pushed by the reading (layer_pass.h), one per ground point.
  std::vector<double> tableX, tableY;

  // The layers' numbers in the GeoPackage, -1 until declared.
  int crossSections = -1, surfaceLines = -1, surfacePoints = -1, bankPoints = -1, extents = -1,
      networkPoints = -1, floodExtents = -1, storageAreas = -1, ineffectiveAreas = -1,
      blockedObstructions = -1, structures = -1, structureProfiles = -1, header = -1;
  std::vector<std::string> profileNames;  // the header's, in order

  // Centerlines and levees, kept for FinishLayers.
  struct KeptLine {
    std::vector<std::string> texts;  // river, reach / id
    std::optional<std::int64_t> from, to;
    std::vector<double> xyzm;  // 4 values a vertex, NaN where missing
    std::uint32_t vertices = 0;
  };
  std::vector<KeptLine> centerlines, levees;

  std::int64_t groundPoints = 0;
  std::int64_t sections = 0;  // cross-sections taken
  std::int64_t features = 0;  // in every feature layer (not the header table)

  gpkg::Status status;  // the GeoPackage's first failure

  // Scratch, reused from block to block.
  std::vector<double> coordinates;
  std::vector<std::uint32_t> ringEnds, polygonEnds;
  std::string text, line;
};

// The sink that writes the records into `writer`.
RecordSink LayerSink(LayerWriter& writer);

// Writes what was kept for the end (centerlines, levees). The GeoPackage is finished by its owner.
void FinishLayers(LayerWriter& writer);

namespace export_layers_detail {

// The wse_ column of each profile name: "wse_" and the name with every run of bytes other than
// ASCII letters and digits made one "_"; a name that another one before it already gave gets
// "_2", "_3", ... after it.
std::vector<std::string> WseColumnNames(const std::vector<std::string>& profileNames);

// The point at `fraction` (0 to 1, clamped) of the plan length of `line` from its first vertex.
PlanPoint PointAlong(const std::vector<PlanPoint>& line, double fraction);

// The field as RFC 4180 has it: quoted, with its quotes doubled, where it holds a comma, a quote,
// a CR or an LF.
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace export_layers_detail

}  // namespace veltra
