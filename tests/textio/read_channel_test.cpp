#include "textio/read_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_files.h"

namespace veltra {
namespace {

// Runs a script of reading operations on `bytes` and returns what they gave, joined by "|":
//   F<n> ReadField of capacity n (gives the field in brackets), R ReadRestOfLine (brackets),
//   S SkipLine (gives nothing), E AtEndOfFile (gives T or F), K SkipSpace and L SkipSpaceInLine
//   (T or F), T<n> TakeToken of at most n characters (brackets), P TakeLinePiece until the line
//   is done (the pieces joined in brackets, then L after a line end, D at the end of the data).
std::string RunScript(std::string_view bytes, std::string_view script, std::size_t capacity,
                      Failure& failure) {
  testing::TempFolder folder;
  const std::string path = folder.File("input.txt");
  testing::WriteBytes(path, bytes);
  ReadChannel channel;
  InitReadChannel(channel, failure, capacity);
  OpenForReading(channel, path);

  std::string trace;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (!trace.empty()) trace += '|';
    switch (script[i]) {
      case 'F': {
        std::size_t n = 0;
        while (i + 1 < script.size() && std::isdigit(static_cast<unsigned char>(script[i + 1])))
          n = n * 10 + static_cast<std::size_t>(script[++i] - '0');
        char field[64];
        trace += "[" + std::string(field, ReadFieldChars(channel, field, n)) + "]";
        break;
      }
      case 'T': {
        std::size_t n = 0;
        while (i + 1 < script.size() && std::isdigit(static_cast<unsigned char>(script[i + 1])))
          n = n * 10 + static_cast<std::size_t>(script[++i] - '0');
        char scratch[kMaxTokenLength];
        trace += "[" + std::string(TakeToken(channel, n, scratch)) + "]";
        break;
      }
      case 'K': trace += SkipSpace(channel) ? "T" : "F"; break;
      case 'L': trace += SkipSpaceInLine(channel) ? "T" : "F"; break;
      case 'R': trace += "[" + ReadRestOfLine(channel) + "]"; break;
      case 'S': SkipLine(channel); trace += "S"; break;
      case 'E': trace += AtEndOfFile(channel) ? "T" : "F"; break;
      case 'P': {
        std::string line;
        std::string_view piece;
        LinePieceEnd end;
        while ((end = TakeLinePiece(channel, piece)) == LinePieceEnd::InLine) line += piece;
        trace += "[" + (line += piece) + "]" + (end == LinePieceEnd::LineEnd ? "L" : "D");
        break;
      }
    }
  }
  CloseChannel(channel);
  return trace;
}

struct ScriptCase {
  const char* name;
  std::string bytes;
  const char* script;
  const char* expected;
};

const ScriptCase kCases[] = {
    {"crlf and lf end lines alike", "ab\r\ncd\nef", "RSRSRSE", "[ab]|S|[cd]|S|[ef]|S|T"},
    // Two fields in a row cut consecutive columns; at the line end a field is empty.
    {"fields cut columns", "abcdef\r\nx", "F2F3F9F9SF1", "[ab]|[cde]|[f]|[]|S|[x]"},
    {"lone cr is dropped, not counted", "a\rbc\r\n", "F2R", "[ab]|[c]"},
    {"cr before cr lf", "a\r\r\nb", "RSR", "[a]|S|[b]"},
    {"skip line treats a lone cr as ordinary", "a\rb\nc", "SR", "S|[c]"},
    {"ctrl-z ends the data of a line", std::string("ab\x1a" "cd\r\n", 7), "RE", "[ab]|T"},
    // SkipLine steps over the Ctrl-Z alone: the rest of that line becomes the next line.
    {"skip line steps over ctrl-z", std::string("ab\x1a" "cd\r\nef", 9), "RSRSR",
     "[ab]|S|[cd]|S|[ef]"},
    {"ctrl-z as last byte changes nothing", std::string("ab\r\n\x1a", 5), "RSE", "[ab]|S|T"},
    {"end of file only after last line end", "x\r\n", "ESE", "F|S|T"},
    {"last line without line end", "x", "EF1E", "F|[x]|T"},
    // Before it is read, a final lone CR is a remaining character; reading the line drops it.
    {"final lone cr counts as a character", "x\r", "ERE", "F|[x]|T"},
    {"reading past the end is no failure", "", "EF5RSE", "T|[]|[]|S|T"},
    {"byte order mark is ordinary text", "\xEF\xBB\xBFz", "R", "[\xEF\xBB\xBFz]"},
    // Tokens: every byte up to code 32 separates them; a long run is cut, its rest the next one.
    {"skip space crosses line ends", std::string(" \t\r\n\0\r\n 12 x", 12), "KT9KT9KE",
     "T|[12]|T|[x]|F|T"},
    {"skip space stops at ctrl-z", std::string(" \x1a 5", 4), "KR", "F|[]"},
    {"skip space in line stops at its end", " 1 \r\n2", "LT9LRSLT9", "T|[1]|F|[]|S|T|[2]"},
    {"a lone cr is a blank within the line", " \r7\r\n", "LT9L", "T|[7]|F"},
    {"skip space in line stops at ctrl-z", std::string("\t\x1a" "5", 3), "LR", "F|[]"},
    {"token cut at its limit", "abcdefgh ij", "T3T3T9T9LT9", "[abc]|[def]|[gh]|[]|T|[ij]"},
    // Line pieces keep every byte of the line, a lone CR and a Ctrl-Z too; only LF and CR LF
    // end a line, and only the physical end ends the data.
    {"line pieces keep lone cr and ctrl-z", std::string("a\rb\x1a" "c\r\n\x1a\n\r\r\nd\r", 14),
     "PPPPE", "[a\rb\x1a" "c]L|[\x1a]L|[\r]L|[d\r]D|T"},
    {"line pieces at the end of the data", "\nx", "PPP", "[]L|[x]D|[]D"},
    {"token ends before a control byte", std::string("ab\x01" "c", 4), "T9R", "[ab]|[\x01" "c]"},
};

TEST(ReadChannel, ScriptsAtEveryBufferSize) {
  // Small buffers make each case straddle block boundaries, including a CR LF split in two.
  for (const std::size_t capacity : {2u, 3u, 5u, 4096u}) {
    for (const ScriptCase& c : kCases) {
      Failure failure;
      EXPECT_EQ(RunScript(c.bytes, c.script, capacity, failure), c.expected)
          << c.name << " (buffer " << capacity << ")";
      EXPECT_FALSE(HasFailed(failure)) << c.name;
    }
  }
}

TEST(ReadChannel, LongRestOfLineIsReadWhole) {
  const std::string line(100000, 'q');
  Failure failure;
  EXPECT_EQ(RunScript(line + "\r\nz", "RSR", 4096, failure), "[" + line + "]|S|[z]");
}

TEST(ReadChannel, OpenFailuresRecordConditionAndPath) {
  using platform::Condition;
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("present.txt"), "x");
  struct Row {
    std::string path;
    Condition condition;
  } rows[] = {
      {folder.File("missing.txt"), Condition::NotFound},
      {folder.File("no-such-folder/file.txt"), Condition::FolderNotFound},
      {folder.path.string(), Condition::IsFolder},  // a folder is not a file
      // Beyond the longest path Linux takes (PATH_MAX, 4096): the system itself refuses it.
      {testing::DeepPath(folder, 5000), Condition::PathTooLong},
      // A NUL would end the name for the system: the existing file before it is not opened.
      {folder.File(std::string("present.txt") + '\0' + ".old"), Condition::InvalidName},
  };
  for (const Row& row : rows) {
    Failure failure;
    ReadChannel channel;
    InitReadChannel(channel, failure, 64);
    OpenForReading(channel, row.path);
    EXPECT_EQ(failure.kind, FailureKind::InOut) << row.path;
    EXPECT_EQ(failure.error.condition, row.condition) << row.path;
    EXPECT_EQ(failure.path, row.path);
    EXPECT_TRUE(AtEndOfFile(channel));  // a failed channel reads as empty
  }
}

// The library sets no limit of its own on a path's length.
TEST(ReadChannel, LongPathOpens) {
  testing::TempFolder folder;
  const std::string longPath = testing::DeepPath(folder, 300);
  testing::WriteBytes(longPath, "x");
  Failure failure;
  ReadChannel channel;
  InitReadChannel(channel, failure, 64);
  OpenForReading(channel, longPath);
  EXPECT_FALSE(HasFailed(failure)) << static_cast<int>(failure.error.condition);
  EXPECT_EQ(ReadRestOfLine(channel), "x");
}

TEST(ReadChannel, ReopenStartsAtFirstByte) {
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("f"), "one\r\ntwo\r\n");
  Failure failure;
  ReadChannel channel;
  InitReadChannel(channel, failure, 64);
  OpenForReading(channel, folder.File("f"));
  SkipLine(channel);
  CloseChannel(channel);
  OpenForReading(channel, folder.File("f"));
  EXPECT_EQ(ReadRestOfLine(channel), "one");
  EXPECT_FALSE(HasFailed(failure));
}

}  // namespace
}  // namespace veltra
