// Text as UTF-8 for outputs that promise it (a GeoPackage's TEXT, a UTF-8 table): bytes that are
// valid UTF-8 already stay as they are; any other bytes are read as Windows-1252, the single-byte
// code page of the exports that are not UTF-8, and written in UTF-8. So no invalid UTF-8 ever
// reaches such an output, whatever the export holds.
#pragma once

#include <string>
#include <string_view>

namespace veltra {

// Whether `text` is valid UTF-8: every sequence the shortest for its code point, no surrogate
// (U+D800 to U+DFFF), nothing above U+10FFFF. Plain ASCII is.
bool IsValidUtf8(std::string_view text);

// Appends `text` read as Windows-1252 in UTF-8. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control characters of the same number, as
// Windows itself converts them.
void AppendWindows1252AsUtf8(std::string& out, std::string_view text);

// Appends `text` as it is when it is valid UTF-8, else read as Windows-1252.
void AppendAsUtf8(std::string& out, std::string_view text);

}  // namespace veltra
