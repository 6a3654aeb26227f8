/*
 * Runs SQL on an open database and turns each result row into plain values, and separately takes a
 * geometry blob apart byte by byte. DecodeGeometry reads the fixed header by offset, then hands a
 * Cursor over the same bytes to the helpers, which append to one DecodedGeometry. Errors take two
 * ways: a failing statement aborts the process, while a malformed blob comes back with a fault
 * text, so callers must look at that text before the other fields.
 */
#include "gpkg_readback.h"

#include <sqlite3.h>

#include <bit>
#include <cstring>

#include "fuzz_support.h"

namespace veltra::fuzz {

// The blob's words are read as little-endian words straight from memory.
static_assert(std::endian::native == std::endian::little);

std::vector<ReadRow> QueryRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  FUZZ_CHECK(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, "%s: %s",
             sql.c_str(), sqlite3_errmsg(db));
  std::vector<ReadRow> rows;
  int code;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    ReadRow row(static_cast<std::size_t>(sqlite3_column_count(statement)));
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      ReadValue& value = row[static_cast<std::size_t>(i)];
      value.type = sqlite3_column_type(statement, i);
      switch (value.type) {
        case SQLITE_INTEGER: value.integer = sqlite3_column_int64(statement, i); break;
        case SQLITE_FLOAT: value.real = sqlite3_column_double(statement, i); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          const void* bytes = value.type == SQLITE_TEXT
                                  ? static_cast<const void*>(sqlite3_column_text(statement, i))
                                  : sqlite3_column_blob(statement, i);
          // Asked for after the text or blob call, so the size belongs to the form just fetched.
          // An empty blob gives a null pointer, hence the test before copying.
          const int size = sqlite3_column_bytes(statement, i);
          if (size > 0)
            value.bytes.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
          break;
        }
        default: break;
      }
    }
    rows.push_back(std::move(row));
  }
  // The loop ends on any code but a row; only SQLITE_DONE means the result is complete, so an
  // error midway cannot pass as a shorter result.
  FUZZ_CHECK(code == SQLITE_DONE, "%s: %s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  return rows;
}

std::string QuotedName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    // For example, a "b" becomes "a ""b""".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {

struct Cursor {
  std::string_view bytes;
  std::size_t at = 0;
  std::string fault;

  bool Has(std::size_t size) {
    // The position moves only past bytes already checked, so it stays within the blob and this
    // subtraction cannot wrap.
    if (fault.empty() && bytes.size() - at < size) fault = "the blob ends inside its geometry";
    return fault.empty();
  }
  std::uint32_t Word() {
    std::uint32_t word = 0;
    if (Has(4)) std::memcpy(&word, bytes.data() + at, 4);
    // After a fault the position stays put and the value is 0, so callers may read on and test the
    // fault later.
    at += fault.empty() ? 4 : 0;
    return word;
  }
  double Real() {
    double value = 0;
    if (Has(8)) std::memcpy(&value, bytes.data() + at, 8);
    at += fault.empty() ? 8 : 0;
    return value;
  }
  // A WKB geometry's start: little-endian, and its type code.
  std::uint32_t Start() {
    if (!Has(1)) return 0;
    if (bytes[at] != 1) fault = "a WKB geometry that is not little-endian";
    ++at;
    return Word();
  }
};

// The vertices of `count` points, `size` values each.
void Vertices(Cursor& in, std::uint32_t count, std::size_t size, DecodedGeometry& out) {
  // Checks the whole run first, so a huge count in a short blob adds no values. Two vertices of X,
  // Y and Z need 2 * 3 * 8 = 48 bytes.
  if (!in.Has(count * size * 8)) return;
  for (std::size_t i = 0; i < count * size; ++i) out.coordinates.push_back(in.Real());
}

void Rings(Cursor& in, std::size_t size, DecodedGeometry& out) {
  const std::uint32_t rings = in.Word();
  for (std::uint32_t r = 0; r < rings && in.fault.empty(); ++r) {
    const std::uint32_t count = in.Word();
    Vertices(in, count, size, out);
    // Ends run on over the whole geometry, also across polygons: rings of 4 and 5 vertices give 4
    // and 9.
    out.ringEnds.push_back(static_cast<std::uint32_t>(out.coordinates.size() / size));
  }
}

}  // namespace

DecodedGeometry DecodeGeometry(std::string_view blob) {
  DecodedGeometry out;
  Cursor in{blob, 0, {}};
  if (!in.Has(8) || blob[0] != 'G' || blob[1] != 'P' || blob[2] != 0) {
    out.fault = "no GeoPackage header";
    return out;
  }
  out.flags = static_cast<unsigned char>(blob[3]);
  std::memcpy(&out.srsId, blob.data() + 4, 4);
  in.at = 8;
  if ((out.flags & 0x01) == 0) {
    out.fault = "a big-endian header";
    return out;
  }
  out.empty = (out.flags & 0x10) != 0;
  // Bits 1 to 3 choose the envelope: flags 0x05 give code 2, so 6 values.
  const unsigned envelopeKind = (out.flags >> 1) & 0x07;
  static constexpr std::size_t kEnvelopeValues[8] = {0, 4, 6, 6, 8, 0, 0, 0};
  if (envelopeKind > 4) {
    out.fault = "an envelope code above 4";
    return out;
  }
  for (std::size_t i = 0; i < kEnvelopeValues[envelopeKind]; ++i) out.envelope.push_back(in.Real());

  out.wkbType = in.Start();
  // Type 3002 splits into base 2, a line, and dims 3, both Z and M, so 4 values a vertex.
  const std::uint32_t base = out.wkbType % 1000, dims = out.wkbType / 1000;
  const std::size_t size = 2 + (dims == 1 || dims == 3 ? 1 : 0) + (dims == 2 || dims == 3 ? 1 : 0);
  if (dims > 3) in.fault = "a WKB type code of no dimensions";
  switch (base) {
    case 1: Vertices(in, 1, size, out); break;
    case 2: Vertices(in, in.Word(), size, out); break;
    case 3: Rings(in, size, out); break;
    case 6: {
      const std::uint32_t polygons = in.Word();
      for (std::uint32_t p = 0; p < polygons && in.fault.empty(); ++p) {
        // Each part has its own byte order and type, with the same dimensions as the whole: 1006
        // takes only 1003.
        if (in.Start() != 3 + 1000 * dims)
          in.fault = "a part of a multipolygon that is not its polygon";
        Rings(in, size, out);
        out.polygonEnds.push_back(static_cast<std::uint32_t>(out.ringEnds.size()));
      }
      break;
    }
    default: in.fault = "a WKB type the writer does not write";
  }
  if (in.fault.empty() && in.at != blob.size()) in.fault = "bytes after the geometry";
  out.fault = in.fault;
  return out;
}

}  // namespace veltra::fuzz
