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
//   (MULTIPOLYGON), storage_areas, ineffective_areas, blocked_obstructions (MULTIPOLYGON), levees
//   (LINESTRING, Z where every vertex has one), structures (LINESTRING), structure_profiles
//   (LINESTRINGZ), water_surfaces (LINESTRINGZ, water_surface.h), and the attributes tables
//   header (name, value), water_elevations and n_values.
// Every layer with a station keeps it as written (TEXT) and has its number beside it,
// river_station (REAL, river_station.h), NULL where the station is no number.
// The cross-sections get one wse_ column per profile of the header that came before them, for up
// to 1,000 profiles; and every profile's water elevation of every section is a row of the
// attributes table water_elevations (section_fid, the section's fid in cross_sections; river,
// reach, station, profile, elevation), for any number of profiles: beyond 1,000, the table alone.
// Each NVALUES pair of a section is a row of the attributes table n_values (section_fid, river,
// reach, station, fraction, n), in the export's order, beside the pairs as one text in
// cross_sections' n_values. Each profile with a water elevation in a section is a feature of
// water_surfaces: the cut line between its extent points at that elevation. FinishLayers gives
// every layer written its default style (default_styles.h) in the table layer_styles.
//
// Every geometry is valid as GEOS judges it (layer_geometry.h): a polygon that is not is made
// valid, one without an area and a line without two distinct vertices have none, each with a note
// in `notes`.
//
// Every feature is written as its block ends. The geometry type of centerlines and levees depends
// on every vertex of the layer: their layers start with Z and M (levees: Z) and are narrowed
// (gpkg/shape_narrowing.h) when a line without them comes, the lines before it written anew; the
// two layers are listed after the others in gpkg_contents, centerlines then levees, as when they
// were written at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_blocks.h"
#include "export/export_records.h"
#include "gpkg/geopackage.h"
#include "layers/layer_geometry.h"
#include "layers/layer_notes.h"
#include "textio/write_channel.h"
#include "workbook/workbook.h"

namespace veltra {

// The most profiles that get wse_ columns of their own in cross_sections: half of SQLite's
// default limit of 2,000 columns a table, so that the layer stays one that clients open.
inline constexpr std::size_t kMaxWseColumns = 1000;

struct LayerWriter {
  gpkg::GeoPackage* geoPackage = nullptr;  // null: no GeoPackage asked for
  WriteChannel* pointsTable = nullptr;     // NAME.points.csv; null: not asked for
  // NAME.xlsx; null: not asked for. Its sheets: cross_sections (the layer's attributes, one row
  // a section) and ground_points (the points table's columns, one row a point).
  workbook::Workbook* workbook = nullptr;
  int sectionSheet = -1, pointSheet = -1;
  std::vector<workbook::Cell> cells;  // scratch

  // The Station of each ground point of the section being read, from the tables' numbers of its
  // X and Y (as the table pass reads them): pushed by the reading (layer_pass.h), one per ground
  // point, with the X and Y of the point before; 8 bytes a point, not the 16 of both numbers.
  std::vector<double> tableStations;
  double tableX = 0, tableY = 0;

  // The layers' numbers in the GeoPackage, -1 until declared.
  int crossSections = -1, surfaceLines = -1, surfacePoints = -1, bankPoints = -1, extents = -1,
      networkPoints = -1, floodExtents = -1, storageAreas = -1, ineffectiveAreas = -1,
      blockedObstructions = -1, structures = -1, structureProfiles = -1, header = -1,
      waterElevations = -1, nValues = -1, waterSurfaces = -1;
  std::vector<std::string> profileNames;  // the header's, in order
  // The profiles whose water elevations are in water_elevations alone, without wse_ columns
  // (more than cross_sections takes); 0 when they have their columns.
  std::int64_t profilesInTableOnly = 0;
  // The header's lines that may tell of a coordinate system: MAP PROJECTION, PROJECTION ZONE,
  // DATUM and UNITS, in the header's order.
  std::vector<HeaderEntry> systemHeader;

  // The line layers whose shape narrows as their lines come, -1 until declared, and the shape
  // each has now: Z and M where every vertex so far has them.
  int centerlines = -1, levees = -1;
  gpkg::GeometryShape centerlineShape, leveeShape;

  std::int64_t groundPoints = 0;
  std::int64_t sections = 0;  // cross-sections taken
  std::int64_t features = 0;  // in every feature layer (not the attributes tables)

  gpkg::Status status;  // the GeoPackage's first failure
  // The GeoPackage holds the layers of more exports than this one: its owner writes the
  // styles once, after the last (FinishLayers writes none).
  bool stylesByOwner = false;

  // The geometries written otherwise than the export gives them, or not at all.
  LayerNotes notes;
  LayerGeometry geometry;  // GEOS's context and scratch

  // Scratch, reused from block to block.
  std::vector<double> coordinates, surface;
  std::vector<std::uint32_t> ringEnds, polygonEnds;
  std::string text, line;
};

// The sink that writes the records into `writer`.
RecordSink LayerSink(LayerWriter& writer);

// Ends the layers at the end of the export: every feature is written by then, so it only gives
// back the writer's scratch. The GeoPackage is finished by its owner.
void FinishLayers(LayerWriter& writer);

namespace export_layers_detail {

// The wse_ column of each profile name: "wse_" and the name with every run of bytes other than
// ASCII letters and digits made one "_"; a name that another one before it already gave, as SQLite
// compares column names (ASCII letters in either case alike), gets "_2", "_3", ... after it.
std::vector<std::string> WseColumnNames(const std::vector<std::string>& profileNames);

// The point at `fraction` (0 to 1, clamped) of the plan length of `line` from its first vertex.
PlanPoint PointAlong(const std::vector<PlanPoint>& line, double fraction);

}  // namespace export_layers_detail

}  // namespace veltra
