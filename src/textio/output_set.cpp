#include "textio/output_set.h"

#include <set>

namespace veltra {

namespace {

// Interruptions wait for the end of the scope (platform::HoldInterrupts).
struct HeldInterrupts {
  HeldInterrupts() { platform::HoldInterrupts(); }
  ~HeldInterrupts() { platform::ReleaseInterrupts(); }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

void Fail(OutputSet& set, OutputStep step, platform::SystemError error,
          const PendingOutput& output) {
  if (HasFailed(set)) return;  // the first failure is the cause
  set.failure.step = step;
  set.failure.error = error;
  set.failure.path = output.finalPath;
  set.failure.temporaryPath = output.temporaryPath;
}

// The temporary removed, where its name still is the file this set wrote, and let go of.
void Release(PendingOutput& output, bool remove) {
  if (!output.open) return;
  if (remove && !platform::CheckSameFile(output.temporaryPath, output.identity)) {
    platform::RemoveFile(output.temporaryPath);
  }
  platform::KeepOnInterrupt(output.removal);
  platform::CloseTemporary(output.file);
  if (output.target.held.value != -1) platform::CloseTemporary(output.target.held);
  output.target.held = {};
  output.open = false;
}

// Puts back every output that took its name, the last first. False when one could not be: the
// failure then says what each name holds.
void PutBack(OutputSet& set) {
  platform::SystemError first;
  for (auto output = set.outputs.rbegin(); output != set.outputs.rend(); ++output) {
    PendingOutput& pending = **output;
    if (!pending.placed) continue;
    const platform::SystemError error = platform::PutBackOutput(
        pending.identity, pending.temporaryPath, pending.targetPath, pending.placement);
    if (error) {
      if (!first) first = error;
      continue;
    }
    pending.placed = false;
  }
  if (!first) return;
  set.failure.mixed = true;
  set.failure.putBackError = first;
  set.failure.names.clear();
  set.failure.holds.clear();
  set.failure.earlierAt.clear();
  for (const auto& output : set.outputs) {
    set.failure.names.push_back(output->finalPath);
    set.failure.holds.push_back(output->placed ? OutputHolds::New : OutputHolds::Earlier);
    const bool kept = output->placed && output->placement == platform::OutputPlacement::Exchanged;
    set.failure.earlierAt.push_back(kept ? output->temporaryPath : std::string());
  }
}

// Every folder the outputs went into, once each.
platform::SystemError SyncFolders(const OutputSet& set, const PendingOutput*& failed) {
  std::set<std::string> done;
  for (const auto& output : set.outputs) {
    const std::string& path = output->targetPath;
    const std::size_t slash = path.find_last_of("/\\");
    if (!done.insert(slash == std::string::npos ? std::string() : path.substr(0, slash)).second) {
      continue;
    }
    if (const platform::SystemError error = platform::SyncFolderOf(path)) {
      failed = output.get();
      return error;
    }
  }
  return platform::kNoError;
}

}  // namespace

bool AddOutput(OutputSet& set, std::string_view finalPath) {
  auto output = std::make_unique<PendingOutput>();
  output->finalPath.assign(finalPath);
  if (const platform::SystemError error = platform::FollowLinks(finalPath, output->targetPath)) {
    Fail(set, OutputStep::Create, error, *output);
    return false;
  }
  output->temporaryPath = output->targetPath + ".tmp";
  {
    // Created and listed for removal in one step, as far as an interruption can tell.
    HeldInterrupts held;
    if (const platform::SystemError error =
            platform::OpenTemporary(output->temporaryPath, output->file, output->identity)) {
      Fail(set, OutputStep::Create, error, *output);
      return false;
    }
    output->open = true;
    platform::RemoveOnInterrupt(output->removal, output->temporaryPath);
  }
  set.outputs.push_back(std::move(output));
  return true;
}

const std::string& TemporaryPathOf(const OutputSet& set, std::size_t output) {
  return set.outputs[output]->temporaryPath;
}

void AttachOutput(OutputSet& set, std::size_t output, WriteChannel& channel) {
  const PendingOutput& pending = *set.outputs[output];
  AttachFile(channel, pending.file, pending.finalPath);
}

bool CommitOutputs(OutputSet& set) {
  HeldInterrupts held;
  if (HasFailed(set)) {
    DiscardOutputs(set);
    return false;
  }
  // Every name looked at, and every file on the disk, before the first takes its name.
  for (const auto& output : set.outputs) {
    if (const platform::SystemError error =
            platform::PrepareReplacement(output->targetPath, output->file, output->target)) {
      Fail(set, OutputStep::Check, error, *output);
      break;
    }
  }
  if (!HasFailed(set)) {
    for (const auto& output : set.outputs) platform::StartWriteOut(output->file, 0, 0);
  }
  for (const auto& output : set.outputs) {
    if (HasFailed(set)) break;
    if (const platform::SystemError error = platform::SyncFile(output->file)) {
      Fail(set, OutputStep::Sync, error, *output);
    }
  }
  // A temporary that another file replaced fails the set before any rename; each is looked at
  // once more just before its own.
  for (const auto& output : set.outputs) {
    if (HasFailed(set)) break;
    if (const platform::SystemError error =
            platform::CheckSameFile(output->temporaryPath, output->identity)) {
      Fail(set, OutputStep::Replaced, error, *output);
    }
  }
  for (const auto& output : set.outputs) {
    if (HasFailed(set)) break;
    if (const platform::SystemError error =
            platform::CheckSameFile(output->temporaryPath, output->identity)) {
      Fail(set, OutputStep::Replaced, error, *output);
      break;
    }
    if (const platform::SystemError error =
            platform::PlaceOutput(output->identity, output->temporaryPath, output->targetPath,
                                  output->target, output->placement)) {
      Fail(set, OutputStep::Rename, error, *output);
      break;
    }
    output->placed = true;
  }
  if (!HasFailed(set)) {
    const PendingOutput* failed = nullptr;
    if (const platform::SystemError error = SyncFolders(set, failed)) {
      Fail(set, OutputStep::Sync, error, *failed);
    }
  }
  if (HasFailed(set)) {
    PutBack(set);
    DiscardOutputs(set);
    return false;
  }
  for (const auto& output : set.outputs) {
    // The earlier file at the temporary's name; one left there (a failure to remove it) is
    // taken over by the next run.
    if (output->placement == platform::OutputPlacement::Exchanged) {
      platform::DropEarlierOutput(output->temporaryPath);
    }
    output->placed = false;
    Release(*output, false);
  }
  return true;
}

void DiscardOutputs(OutputSet& set) {
  HeldInterrupts held;
  // A failed putting back leaves a new output at its final name: it stays there, as the
  // failure says, and only the temporaries go.
  for (const auto& output : set.outputs) Release(*output, !output->placed);
}

}  // namespace veltra
