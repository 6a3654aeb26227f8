// Whole runs of the converter on random exports: the built program runs in a child process, in a
// working folder of its own with standard input empty.
//
// Properties of every run:
// - it ends by itself (the child is killed after 10 s of processor time or 30 s in all) and its
//   peak memory stays below kMaxRssKiB;
// - exit status 0: the console dialogue is complete, the section numbers count down by one,
//   dummy.out is what the scan model gives for that count, and the two tables have a header
//   and then one line per point, as many in the one as in the other;
// - exit status 1: the three-line error report of a failure that an export can cause ("Invalid
//   numeric input" or "Floating point overflow"), after the first lines of the dialogue;
// - nothing else: no signal, no sanitizer report (those exit with 86 or 87 here).
//
// Input: the export file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "text_models.h"

extern char** environ;

namespace veltra::fuzz {
namespace {

constexpr long kMaxRssKiB = 256 * 1024;  // the sanitizers' own memory included

struct Outcome {
  int status;  // exit status, or -signal
  long maxRssKiB;
  std::string stdoutText;
  std::string stderrText;
};

const std::string& WorkFolder() {
  static const std::string folder = [] {
    const std::string work = ScratchFile("run");
    ::mkdir(work.c_str(), 0700);
    ::mkdir((work + "/exports").c_str(), 0700);
    ::mkdir((work + "/out").c_str(), 0700);
    WriteWholeFile(work + "/VELTRA_2_CSV.txt", "exports/\r\nout/\r\nreach.txt\r\nreach\r\n");
    return work;
  }();
  return folder;
}

Outcome Run(std::string_view exportData) {
  const std::string& work = WorkFolder();
  WriteWholeFile(work + "/exports/reach.txt", exportData);
  for (const char* name : {"/out/dummy.out", "/out/reach.csv", "/out/reach.xyz"}) {
    ::unlink((work + name).c_str());
  }
  const std::string outPath = ScratchFile("run.stdout");
  const std::string errPath = ScratchFile("run.stderr");

  // Everything the child needs is made before the fork: after it only system calls run. The
  // child's sanitizer options are its own, whatever this process was given.
  std::vector<std::string> environment = {
      "ASAN_OPTIONS=exitcode=86:detect_leaks=1:quarantine_size_mb=16",
      "UBSAN_OPTIONS=exitcode=87:print_stacktrace=1"};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "UBSAN_OPTIONS=", 14) != 0) {
      environment.emplace_back(*e);
    }
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  char program[] = VELTRA_EXECUTABLE;
  char* argv[] = {program, nullptr};

  const pid_t child = ::fork();
  FUZZ_CHECK(child >= 0, "fork: %s", std::strerror(errno));
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(work.c_str()) != 0) ::_exit(120);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    const rlimit cpu{10, 10};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::alarm(30);  // kept across exec: ends a run that hangs without using the processor
    ::execve(program, argv, envp.data());
    ::_exit(121);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    FUZZ_CHECK(errno == EINTR, "wait4: %s", std::strerror(errno));
  }
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  outcome.maxRssKiB = usage.ru_maxrss;
  outcome.stdoutText = ReadWholeFile(outPath);
  outcome.stderrText = ReadWholeFile(errPath);
  return outcome;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

std::size_t CountLines(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string_view::npos; at += 2) ++count;
  return count;
}

void Check(std::string_view exportData) {
  const Outcome run = Run(exportData);
  const std::string input = Printable(exportData, 2000);
  FUZZ_CHECK(run.status == 0 || run.status == 1,
             "export %s\nthe run ended with status %d\nstandard error:\n%s", input.c_str(),
             run.status, run.stderrText.c_str());
  FUZZ_CHECK(run.maxRssKiB <= kMaxRssKiB, "export %s\nthe run took %ld KiB", input.c_str(),
             run.maxRssKiB);

  const std::vector<std::string> console = Lines(run.stdoutText);
  FUZZ_CHECK(console.size() >= 2 && console[0] == "Reading exports/reach.txt" &&
                 console[1] == "Press a key to continue...",
             "export %s\nconsole %s", input.c_str(), Printable(run.stdoutText, 2000).c_str());

  if (run.status == 1) {
    static const std::regex kReport(
        "Exception (EInOutError|EOverflow) in module VELTRA_2_CSV at [0-9A-F]{8}\\.\r\n"
        "(Invalid numeric input|Floating point overflow)\\.\r\n\r\n");
    std::smatch match;
    FUZZ_CHECK(std::regex_match(run.stderrText, match, kReport) &&
                   (match[1] == "EOverflow") == (match[2] == "Floating point overflow"),
               "export %s\nstandard error %s", input.c_str(), Printable(run.stderrText).c_str());
    return;
  }

  FUZZ_CHECK(run.stderrText.empty(), "export %s\nstandard error %s", input.c_str(),
             run.stderrText.c_str());
  // Reading, Press, the sections, an empty line, Writing twice, End.
  FUZZ_CHECK(console.size() >= 6, "export %s\nconsole %s", input.c_str(),
             Printable(run.stdoutText).c_str());
  const std::size_t sections = console.size() - 6;
  std::int64_t first = 0;
  for (std::size_t i = 0; i < sections; ++i) {
    const std::string& line = console[2 + i];
    FUZZ_CHECK(line.starts_with("Cross-Section "), "export %s\nconsole line %s", input.c_str(),
               line.c_str());
    const std::int64_t number = std::stoll(line.substr(14));
    if (i == 0) first = number;
    FUZZ_CHECK(number == first - static_cast<std::int64_t>(i), "export %s\nconsole line %s",
               input.c_str(), line.c_str());
  }
  const std::size_t tail = 2 + sections;
  FUZZ_CHECK(console[tail].empty() && console[tail + 1] == "Writing out/reach.csv" &&
                 console[tail + 2] == "Writing out/reach.xyz" &&
                 console[tail + 3] == "End of program, press any key..." &&
                 run.stdoutText.ends_with("\r\n"),
             "export %s\nconsole %s", input.c_str(), Printable(run.stdoutText, 4000).c_str());

  const std::string& work = WorkFolder();
  const ScanModel scan = ModelScan(exportData, first);
  const std::string pointFile = ReadWholeFile(work + "/out/dummy.out");
  FUZZ_CHECK(static_cast<std::size_t>(scan.blocks) == sections && pointFile == scan.pointFile,
             "export %s\ndummy.out %s\nexpected %s", input.c_str(), Printable(pointFile).c_str(),
             Printable(scan.pointFile).c_str());
  const std::string csv = ReadWholeFile(work + "/out/reach.csv");
  const std::string xyz = ReadWholeFile(work + "/out/reach.xyz");
  FUZZ_CHECK(
      csv.starts_with("River, Reach, XS, X,Y, Z\r\n") && xyz.starts_with("XS X  Y  s  Z\r\n") &&
          CountLines(csv) == CountLines(xyz) && csv.ends_with("\r\n") && xyz.ends_with("\r\n"),
      "export %s\nCSV %s\nXYZ %s", input.c_str(), Printable(csv).c_str(), Printable(xyz).c_str());
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltra::fuzz::Check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
