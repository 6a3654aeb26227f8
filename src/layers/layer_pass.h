// The reading of an export's blocks for its layers: the lines of the one reader of the export
// (tables/keyword_source.h), taken from its queue (export/line_queue.h) in their order, into the
// whole-export reader (export/export_blocks.h), whose records go to a LayerWriter. The lines are
// those the tables read, by the same rules (line ends, Ctrl-Z, long lines, NUL bytes, files that
// are no text): the export is opened and read once for both.
//
// The structure of the cross-sections comes with the lines, as the tables' reading decided it, and
// so do the faults of the export: the tables' reading fails it, and hands no line after the fault.
// The pass never fails an export itself, and never stops the program: it runs on a thread of its
// own beside the table pass; only the writer may stop it (its status).
#pragma once

#include <atomic>
#include <string_view>

#include "export/export_blocks.h"
#include "export/line_queue.h"
#include "layers/export_layers.h"
#include "textio/failure.h"

namespace veltra {

struct LayerPass {
  LayerWriter& writer;
  ExportBlocks blocks;
  std::uint64_t lineCount = 0;  // the lines of the export, once the reader reached its end
  bool endOfData = false;       // the reader reached the end of the export
  // Set here when the writer stopped the reading of the blocks, for the reader to stop early:
  // nothing more is needed.
  std::atomic<bool> failed{false};
};

// Takes the lines of `lines` up to its last batch (every batch given back). True when the reader
// reached the end of the export, no cross-section open, and the writer did not stop; the records
// have then all gone to the writer, its kept lines written (FinishLayers).
bool RunLayerPass(LayerPass& pass, LineQueue& lines);

}  // namespace veltra
