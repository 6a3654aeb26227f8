// A GeoPackage read back with SQLite alone, for the writer's fuzz target: the rows of a query as
// plain values, and a geometry blob decoded from its bytes (the GeoPackage header, then the WKB
// of the types the writer has) by code of its own, none of the writer's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace veltra::fuzz {

// One value of a result row: SQLite's storage class (SQLITE_INTEGER ... SQLITE_NULL) and its
// value; a text's or a blob's bytes as stored, to the last one (NUL bytes too).
struct ReadValue {
  int type = 0;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;
};
using ReadRow = std::vector<ReadValue>;

// Every row of `sql`'s result. A statement that fails stops the fuzzer with SQLite's message.
std::vector<ReadRow> QueryRows(sqlite3* db, const std::string& sql);

// The identifier in double quotes, a quote inside doubled, for SQL text.
std::string QuotedName(std::string_view name);

// A geometry blob as it stands in the file, in the writer's form: the vertices' values in one
// array (X, Y, then Z and M where the WKB type has them), the ends of the rings (each the count of
// vertices up to its end) and of the polygons (each the count of rings up to its end).
struct DecodedGeometry {
  std::string fault;  // empty when the blob is a well-formed GeoPackage geometry
  unsigned char flags = 0;
  std::int32_t srsId = 0;
  std::vector<double> envelope;  // as the header holds it: 0, 4, 6 or 8 values
  std::uint32_t wkbType = 0;
  bool empty = false;  // the header's empty flag
  std::vector<double> coordinates;
  std::vector<std::uint32_t> ringEnds;
  std::vector<std::uint32_t> polygonEnds;
};

// Reads the GeoPackage binary form: magic "GP", version 0, the flags, the srs_id, the envelope,
// then one little-endian WKB POINT, LINESTRING, POLYGON or MULTIPOLYGON (ISO codes for Z and M)
// that ends with the blob.
DecodedGeometry DecodeGeometry(std::string_view blob);

}  // namespace veltra::fuzz
