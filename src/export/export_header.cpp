#include "export/export_header.h"

#include "export/read_integer.h"
#include "textio/check_io.h"
#include "textio/text_field.h"

namespace veltra {

void ReadExportHeader(RunState& run) {
  ReadChannel& in = run.reading;

  for (int line = 1; line <= 20; ++line) {
    SkipLine(in);
    CheckIo(run.failure);
  }

  TextField<28> countLabel;
  ReadField(in, countLabel);
  run.DeclaredSectionCount = ReadInteger(in);
  SkipLine(in);
  CheckIo(run.failure);

  for (int line = 22; line <= 29; ++line) {
    SkipLine(in);
    CheckIo(run.failure);
  }

  TextField<12> riverLabel;
  ReadField(in, riverLabel);
  run.RiverName = ReadRestOfLine(in);
  SkipLine(in);
  CheckIo(run.failure);

  TextField<11> reachLabel;
  ReadField(in, reachLabel);
  run.ReachName = ReadRestOfLine(in);
  SkipLine(in);
  CheckIo(run.failure);
}

}  // namespace veltra
