// The progress line of an export that takes a while: on standard error, which the caller has
// found to be a terminal, from about a second into the export on, updated in place (a CR before
// each update) a few times a second and cleared at the end, so that nothing of it stays in the
// scroll-back between the summary lines. Never written to a pipe or a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace veltra::batch {

struct Progress {
  std::string name;  // the export, as the summary names it
  std::chrono::steady_clock::time_point start, shownAt;
  std::size_t shownLength = 0;  // of the line on the screen, 0 for none
};

Progress StartProgress(std::string name);
// `position`: the bytes of the export read so far.
void UpdateProgress(Progress& progress, std::uint64_t position);
void EndProgress(Progress& progress);

}  // namespace veltra::batch
