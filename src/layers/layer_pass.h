// The reading of an export for its layers: the export's lines, in order, into the whole-export
// reader (export/export_blocks.h), whose records go to a LayerWriter. The lines come from the
// export's line reader (export/keyword_reader.h), the tables' own, so that the layers and the
// tables of one export see the same lines by the same rules (line ends, Ctrl-Z, long lines, NUL
// bytes, files that are no text).
//
// The pass records every failure in its own record and never stops the program: it may run on a
// thread of its own beside the table pass.
#pragma once

#include <atomic>
#include <string_view>

#include "export/export_blocks.h"
#include "layers/export_layers.h"
#include "textio/failure.h"

namespace veltra {

struct LayerPass {
  LayerWriter& writer;
  ExportBlocks blocks;
  Failure failure;  // the reading's (InOut) or the export's (Format, at its line)
  std::uint64_t lineCount = 0;
  // Set by another thread to end the pass early (the export has failed elsewhere).
  const std::atomic<bool>* cancel = nullptr;
};

// Reads the export at `exportPath` whole. True when every line was read and the export holds no
// fault; the records have then all gone to the writer, its kept lines written (FinishLayers).
bool RunLayerPass(LayerPass& pass, std::string_view exportPath);

}  // namespace veltra
