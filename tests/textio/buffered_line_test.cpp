// PeekBufferedLine and TakeBufferedLine: whole lines straight from the read buffer, which the
// passes use wherever they can and which must give exactly what the field reads give.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_files.h"
#include "textio/read_channel.h"

namespace veltra {
namespace {

// The lines of `bytes`, joined by "|": taken through PeekBufferedLine wherever it gives them
// (marked "*") when `peek` is set, read with ReadRestOfLine and SkipLine everywhere else.
std::string Lines(std::string_view bytes, std::size_t capacity, bool peek) {
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("input.txt"), bytes);
  Failure failure;
  ReadChannel channel;
  InitReadChannel(channel, failure, capacity);
  OpenForReading(channel, folder.File("input.txt"));
  std::string lines;
  while (!AtEndOfFile(channel)) {
    std::string_view line;
    if (peek && PeekBufferedLine(channel, line)) {
      lines += "*" + std::string(line) + "|";
      TakeBufferedLine(channel, line);
    } else {
      lines += ReadRestOfLine(channel) + "|";
      SkipLine(channel);
    }
  }
  EXPECT_FALSE(HasFailed(failure));
  return lines;
}

TEST(BufferedLine, GivesTheLinesOfTheFieldReadsAtEveryBufferSize) {
  const std::string kTexts[] = {
      "one\r\ntwo\nthree\r\n\r\n\nlast",
      "a\rb\r\nc\r\r\nd\re",  // lone CRs, which the field reads drop
      std::string("ab\x1a" "cd\r\nef\r\n\x1a\n", 12),  // Ctrl-Z inside a line and alone
      std::string("tab\there\0nul\r\n\x01\x1f\x7f\xff\r\n", 20),  // ordinary bytes
      std::string(5000, 'x') + "\r\n" + std::string(300, 'y') + "\r\nz\r\n",  // past the lookahead
      "12345678\r\n1234567\r\n123456789\r\n\r\n\r\n",  // line ends at and around 8-byte words
  };
  for (const std::string& text : kTexts) {
    const std::string expected = Lines(text, 4096, false);
    // Small buffers put every line end at the buffer's edge in turn, a CR LF pair split in two
    // and a CR as the very last byte of the buffer included.
    for (const std::size_t capacity : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 64u, 4096u, 65536u}) {
      std::string got = Lines(text, capacity, true);
      std::erase(got, '*');
      EXPECT_EQ(got, expected) << "buffer " << capacity << ": " << text.substr(0, 40);
    }
  }
}

TEST(BufferedLine, LeavesTheLinesThatNeedTheFieldReads) {
  using namespace std::string_literals;
  struct Row {
    std::string text;
    std::string lines;  // as Lines gives them
  } rows[] = {
      {"ab\r\ncd\n\r\n", "*ab|*cd|*|"},
      {"a\rb\r\nc\n", "ab|*c|"},                   // a lone CR inside the line
      {"ab\x1a\r\ncd\n"s, "ab|*|*cd|"},            // a Ctrl-Z inside the line
      {"a\tb\0c\n"s, "*a\tb\0c|"s},                // a tab and a NUL are text
      {"ab\r\nlast", "*ab|last|"},                 // no line end before the end of the data
      {"ab\r\nlast\r", "*ab|last|"},               // a final CR is no line end
  };
  for (const Row& row : rows) EXPECT_EQ(Lines(row.text, 4096, true), row.lines);
}

}  // namespace
}  // namespace veltra
