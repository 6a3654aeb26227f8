/*
 * Turns a commit record into text and back. The text is a fixed first line, the entry count, then
 * for each entry a line of five numbers and three paths, and a fixed last line. ParseCommitRecord
 * reads the parts in the order CommitRecordText writes them, so a change to one needs the same
 * change in the other. It gives back a whole record or an empty one.
 */
#include "textio/commit_record.h"

#include <charconv>
#include <cstdint>

namespace veltra {

namespace {

constexpr std::string_view kFirstLine = "veltra commit record 1\n";
constexpr std::string_view kLastLine = "end\n";
// No set has more outputs than this; a count beyond it is no record of this program's.
constexpr std::uint64_t kMostEntries = 64;

void AddNumber(std::string& text, std::uint64_t value, char after) {
  text += std::to_string(value);
  text += after;
}

// The length in front lets a path hold spaces or line feeds: "a/b" becomes "3 a/b" and a line
// feed.
void AddPath(std::string& text, const std::string& path) {
  AddNumber(text, path.size(), ' ');
  text += path;
  text += '\n';
}

// Reads the text from its start, part by part; any part that is not there fails the whole.
struct Reader {
  std::string_view rest;

  bool Take(std::string_view expected) {
    if (!rest.starts_with(expected)) return false;
    rest.remove_prefix(expected.size());
    return true;
  }
  // Fails on a missing digit, a sign, a value beyond 64 bits or a wrong separator. Reaching the
  // end of the text fails too, before `*end` could read past it. From "12 34", with a space as
  // `after`, it takes 12 and leaves "34".
  bool Number(std::uint64_t& value, char after) {
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() ||
        *end != after) {
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    return true;
  }
  // The length is compared with the rest before it is used as an index, which also keeps `length +
  // 1` from wrapping. A NUL is refused because a C string would end there and name another file.
  bool Path(std::string& path) {
    std::uint64_t length = 0;
    if (!Number(length, ' ') || length >= rest.size() || rest[length] != '\n') return false;
    path.assign(rest.substr(0, length));
    rest.remove_prefix(length + 1);
    return path.find('\0') == std::string::npos;
  }
};

}  // namespace

std::string CommitRecordText(const CommitRecord& record) {
  std::string text(kFirstLine);
  AddNumber(text, record.entries.size(), '\n');
  for (const CommitRecordEntry& entry : record.entries) {
    AddNumber(text, entry.written.volume, ' ');
    AddNumber(text, entry.written.index, ' ');
    AddNumber(text, entry.hadEarlier ? 1 : 0, ' ');
    AddNumber(text, entry.earlier.volume, ' ');
    AddNumber(text, entry.earlier.index, '\n');
    AddPath(text, entry.finalPath);
    AddPath(text, entry.targetPath);
    AddPath(text, entry.temporaryPath);
  }
  text += kLastLine;
  return text;
}

// The second test accepts a text cut off within the first line, such as "veltra com", and an empty
// one.
bool BeginsAsCommitRecord(std::string_view text) {
  return text.starts_with(kFirstLine) || kFirstLine.starts_with(text);
}

bool ParseCommitRecord(std::string_view text, CommitRecord& record) {
  record = {};
  Reader reader{text};
  std::uint64_t count = 0;
  if (!reader.Take(kFirstLine) || !reader.Number(count, '\n') || count == 0 ||
      count > kMostEntries) {
    return false;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    CommitRecordEntry entry;
    std::uint64_t hadEarlier = 0;
    if (!reader.Number(entry.written.volume, ' ') || !reader.Number(entry.written.index, ' ') ||
        !reader.Number(hadEarlier, ' ') || hadEarlier > 1 ||
        !reader.Number(entry.earlier.volume, ' ') || !reader.Number(entry.earlier.index, '\n') ||
        !reader.Path(entry.finalPath) || !reader.Path(entry.targetPath) ||
        !reader.Path(entry.temporaryPath)) {
      record = {};
      return false;
    }
    entry.hadEarlier = hadEarlier == 1;
    record.entries.push_back(std::move(entry));
  }
  // Needing the last line with nothing after it refuses a text cut short at any point.
  if (!reader.Take(kLastLine) || !reader.rest.empty()) {
    record = {};
    return false;
  }
  return true;
}

}  // namespace veltra
