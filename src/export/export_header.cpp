/*
 * Picks three values out of the header by counting lines, each read relying on the channel
 * standing where the one before left it.
 */
#include "export/export_header.h"

#include "export/read_integer.h"
#include "textio/check_io.h"
#include "textio/text_field.h"

namespace veltra {

ExportHeader ReadExportHeader(ReadChannel& in, const Failure& failure) {
  ExportHeader header;

  for (int line = 1; line <= 20; ++line) {
    SkipLine(in);
    CheckIo(failure);
  }

  TextField<28> countLabel;
  ReadField(in, countLabel);
  header.DeclaredSectionCount = ReadInteger(in);
  SkipLine(in);
  CheckIo(failure);

  for (int line = 22; line <= 29; ++line) {
    SkipLine(in);
    CheckIo(failure);
  }

  TextField<12> riverLabel;
  ReadField(in, riverLabel);
  header.RiverName = ReadRestOfLine(in);
  SkipLine(in);
  CheckIo(failure);

  TextField<11> reachLabel;
  ReadField(in, reachLabel);
  header.ReachName = ReadRestOfLine(in);
  SkipLine(in);
  CheckIo(failure);
  return header;
}

}  // namespace veltra
