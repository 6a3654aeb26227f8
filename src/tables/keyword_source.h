// An export read by its keywords (export/keyword_reader.h) as a source of point chunks for the
// table writer: each section's surface line becomes a section heading (its own river, reach and
// station) and its points, in the order of the export. Everything else in the export is passed
// over (export/keyword_export.h) by the tables, and handed to the layers' reading as it is
// (layerLines), each line with its part in the sections' structure, so that the export is read
// once, by one grammar, for both; a fault of the export is recorded, with its line, in the
// source's failure record, and the pass stops there once every line before it is written.
//
// The names and labels go into the CSV table quoted where they hold a comma or a double quote,
// so that a reader of CSV takes each whole; the XYZ table has every label as it is written.
#pragma once

#include <atomic>
#include <string>

#include "export/keyword_export.h"
#include "export/keyword_reader.h"
#include "export/line_queue.h"
#include "tables/table_pass.h"
#include "textio/failure.h"
#include "textio/read_channel.h"

namespace veltra {

struct KeywordSource {
  KeywordSource(ReadChannel& exportFile, Failure& failure) : reader(exportFile, failure) {}

  KeywordReader reader;  // the export, at its first line; its faults go to `failure`
  // What the export holds, for the summary of a run.
  const KeywordExport& exportState = reader.exportState;
  // The heading in force: the last surface line's section (none before the first).
  SectionHeading heading;
  // Its names and label as the CSV table has them: quoted where they hold a comma or a double
  // quote (QuotedCsvField); the label only where its quoted form differs, else empty.
  std::string csvRiver, csvReach, csvLabel;
  bool anyHeading = false;

  // The second consumer of the lines, the reading of the export's blocks for its layers: every
  // line that is not blank goes into `layerLines` as it is taken, the points of the sections'
  // surface lines only with `groundPointsToLayers`; the last batch says how the reading ended.
  // Null: the lines go to the tables alone.
  LineQueue* layerLines = nullptr;
  bool groundPointsToLayers = false;
  // Set by the layers' thread when their writer has stopped their reading (a failure of the
  // GeoPackage): the source stops at the next chunk, recording a fault past every line handed
  // over, which is no fault of the export (the writer's failure is reported instead).
  const std::atomic<bool>* layersFailed = nullptr;
  bool stoppedForLayers = false;  // it stopped so: its failure is no fault of the export
};

ChunkSource KeywordChunks(KeywordSource& source);

}  // namespace veltra
