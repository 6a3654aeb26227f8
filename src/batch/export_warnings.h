// The warnings of an export: the values of its blocks that cost an attribute or a geometry
// (export/export_blocks.h), the geometries the layers made valid or left without one
// (layers/layer_notes.h), and the header's count of cross-sections where the export holds
// another, in the order of their lines.
#pragma once

#include <cstdint>

#include "batch/export_conversion.h"
#include "export/export_blocks.h"
#include "export/keyword_export.h"
#include "layers/layer_notes.h"

namespace veltra::batch {

// Puts the warnings into `outcome`: those of `blocks` and `notes`, and the declared count's where `tables`
// reached the end of the export, all before line `before` (the fault that ended the export, at
// or after the line of a warning the blocks gave before the end of its data; 0: none), the first
// kKeptWarnings of them kept, all of them counted.
void CollectWarnings(const KeywordExport& tables, const ExportBlocks& blocks,
                     const LayerNotes& notes, std::uint64_t before, ExportOutcome& outcome);

}  // namespace veltra::batch
