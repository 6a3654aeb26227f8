// What the layers report of an export without failing it: a geometry the export gives that is
// written otherwise (made valid) or not at all (too few distinct vertices), each a note with the
// line of its block and its text, for the program to show as its warnings. The first
// kLayerNotesKept are kept, the rest counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veltra {

struct LayerNote {
  std::uint64_t line = 0;  // of the block the geometry stands in
  std::string text;        // "storage area 'Pond 1' is not a valid polygon (...): ..."
};

inline constexpr std::size_t kLayerNotesKept = 100;

struct LayerNotes {
  std::vector<LayerNote> kept;  // in the order they were made
  std::uint64_t more = 0;       // made beyond kLayerNotesKept
};

// The one way the layers report a note.
inline void AddLayerNote(LayerNotes& notes, std::uint64_t line, std::string text) {
  if (notes.kept.size() < kLayerNotesKept) {
    notes.kept.push_back({line, std::move(text)});
  } else {
    ++notes.more;
  }
}

}  // namespace veltra
