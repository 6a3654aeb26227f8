// The R-tree spatial index of a feature layer built in bulk: the layer's envelopes sorted along a
// Hilbert curve over its extent, packed into full nodes level by level and written straight into
// the shadow tables of SQLite's R-tree module (rtree_<t>_geom_node, _rowid, _parent), in the
// format that module reads and keeps up to date afterwards. Inserting the rows one by one
// through the module costs several times the writing of the rows themselves; packing them costs
// a sort and one pass.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace veltra::gpkg {

// Fills the empty R-tree virtual table `rtree` (made by CREATE VIRTUAL TABLE ... USING
// rtree(id, minx, maxx, miny, maxy)) with the envelope of every non-empty geometry of column
// "geom" of `table`, keyed by its "fid". `extent` (min X, max X, min Y, max Y) is the layer's,
// for the Hilbert curve. Needs the blob functions ST_MinX ... of the writer's connection.
// Returns SQLite's result code: SQLITE_OK, or the failure of a statement.
//
// The sort carries each geometry beside its key, which costs least for small geometries. Where
// `largeGeometries` (the layer holds a geometry of some 16 KiB or more), it carries a key of 44
// bytes instead, read from each geometry once: the geometry is then never held by the sorter,
// which would copy it whole (80 MB for one polygon of a million vertices), at the cost of a
// slower comparison of keys. Both orders are the same, and so are the trees.
int PackRtree(sqlite3* db, const std::string& table, const std::string& rtree,
              const double (&extent)[4], bool largeGeometries = false);

// The float that SQLite's R-tree keeps for a lower bound `value` (rounded down) and for an
// upper bound (rounded up), as its module rounds them.
float RtreeLowerBound(double value);
float RtreeUpperBound(double value);

// The position of the point (x, y), both in [0, 65535], along a Hilbert curve over that grid.
std::uint32_t HilbertIndex(std::uint32_t x, std::uint32_t y);

}  // namespace veltra::gpkg
