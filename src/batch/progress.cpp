/*
 * Redraws one console line in place: each drawing leaves its length in shownLength, which tells
 * the next how much to blank.
 */
#include "batch/progress.h"

#include "textio/platform.h"

namespace veltra::batch {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFirstAfter = std::chrono::seconds(1);
constexpr auto kEvery = std::chrono::milliseconds(200);

void Show(Progress& progress, const std::string& text) {
  // A shorter line blanks out the rest of the longer one, the cursor then back after the text.
  std::string line = "\r" + text;
  if (text.size() < progress.shownLength)
    line += std::string(progress.shownLength - text.size(), ' ') + "\r" + text;
  platform::WriteStandardError(line);
  progress.shownLength = text.size();
}

}  // namespace

Progress StartProgress(std::string name) {
  Progress progress;
  progress.name = std::move(name);
  progress.start = progress.shownAt = Clock::now();
  return progress;
}

void UpdateProgress(Progress& progress, std::uint64_t position) {
  const Clock::time_point now = Clock::now();
  // Returning before shownAt moves makes the 200 ms count from the last drawing, not from the last
  // call.
  if (now - progress.start < kFirstAfter || now - progress.shownAt < kEvery) return;
  progress.shownAt = now;
  // Whole millions, rounded down: 1,999,999 bytes show as 1.
  Show(progress, "VELTRA_BATCH: " + progress.name + ": " + std::to_string(position / 1000000) +
                     " MB read");
}

void EndProgress(Progress& progress) {
  // Blanking sets shownLength to 0, so a second call writes nothing.
  if (progress.shownLength > 0) Show(progress, "");
}

}  // namespace veltra::batch
