#include "textio/output_set.h"

#include <algorithm>
#include <set>

#include "textio/commit_record.h"

namespace veltra {

namespace {

using platform::MoveMode;

// Interruptions wait for the end of the scope (platform::HoldInterrupts).
struct HeldInterrupts {
  HeldInterrupts() { platform::HoldInterrupts(); }
  ~HeldInterrupts() { platform::ReleaseInterrupts(); }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

// Where an earlier file waits while its name is taken, where two names cannot be exchanged.
std::string AsideOf(const std::string& temporaryPath) { return temporaryPath + ".old"; }

std::string FolderKeyOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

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

// The output takes its final name, keeping the earlier file for putting back: exchanged with it
// where the system can, else with it moved aside first. A name that lost its file, or got one,
// since it was looked at is taken the other way.
platform::SystemError Place(PendingOutput& output) {
  const std::string& temporary = output.temporaryPath;
  const std::string& target = output.targetPath;
  bool unsupported = false;
  if (output.target.exists) {
    const platform::SystemError error = platform::ExchangeNames(temporary, target, unsupported);
    if (!error && !unsupported) {
      output.placement = OutputPlacement::Exchanged;
      return platform::kNoError;
    }
    if (error && error.condition != platform::Condition::NotFound) return error;
    if (!error) {
      const std::string aside = AsideOf(temporary);
      if (const platform::SystemError moved =
              platform::MoveName(target, aside, MoveMode::Replace, nullptr)) {
        return moved;
      }
      if (const platform::SystemError moved =
              platform::MoveName(temporary, target, MoveMode::NoReplace, &output.identity)) {
        platform::MoveName(aside, target, MoveMode::NoReplace, nullptr);  // as it was
        return moved;
      }
      output.placement = OutputPlacement::MovedAside;
      return platform::kNoError;
    }
  }
  const platform::SystemError error =
      platform::MoveName(temporary, target, MoveMode::NoReplace, &output.identity);
  if (!error) {
    output.placement = OutputPlacement::Created;
    return platform::kNoError;
  }
  if (error.condition != platform::Condition::FileExists || output.target.exists) return error;
  if (const platform::SystemError exchanged =
          platform::ExchangeNames(temporary, target, unsupported)) {
    return exchanged;
  }
  if (unsupported) return error;
  output.placement = OutputPlacement::Exchanged;
  return platform::kNoError;
}

// Undoes Place: the earlier file back at the final name (or no file there), the new one back at
// the temporary's name.
platform::SystemError Unplace(PendingOutput& output) {
  const std::string& temporary = output.temporaryPath;
  const std::string& target = output.targetPath;
  if (output.placement == OutputPlacement::Exchanged) {
    bool unsupported = false;
    return platform::ExchangeNames(temporary, target, unsupported);
  }
  if (const platform::SystemError error =
          platform::MoveName(target, temporary, MoveMode::Replace, &output.identity)) {
    return error;
  }
  if (output.placement == OutputPlacement::MovedAside) {
    return platform::MoveName(AsideOf(temporary), target, MoveMode::NoReplace, nullptr);
  }
  return platform::kNoError;
}

// Where the earlier file of a placed output is now.
std::string EarlierAt(const PendingOutput& output) {
  switch (output.placement) {
    case OutputPlacement::Exchanged: return output.temporaryPath;
    case OutputPlacement::MovedAside: return AsideOf(output.temporaryPath);
    case OutputPlacement::Created: break;
  }
  return {};
}

// Puts back every output that took its name, the last first. False when one could not be: the
// failure then says what each name holds.
void PutBack(OutputSet& set) {
  platform::SystemError first;
  for (auto output = set.outputs.rbegin(); output != set.outputs.rend(); ++output) {
    PendingOutput& pending = **output;
    if (!pending.placed) continue;
    if (const platform::SystemError error = Unplace(pending)) {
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
    set.failure.earlierAt.push_back(output->placed ? EarlierAt(*output) : std::string());
  }
}

// Every folder of `paths` given to the disk, once each; the index of the path that failed.
platform::SystemError SyncFoldersOf(const std::vector<const std::string*>& paths,
                                    std::size_t& failed) {
  std::set<std::string> done;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!done.insert(FolderKeyOf(*paths[i])).second) continue;
    if (const platform::SystemError error = platform::SyncFolderOf(*paths[i])) {
      failed = i;
      return error;
    }
  }
  return platform::kNoError;
}

// The open commit record of a set.
struct OpenRecord {
  std::string path;
  platform::File file;
  platform::FileIdentity identity;
  bool open = false;
};

// The record created (through OpenTemporary: locked, as a temporary is) and written; it goes to
// the disk with the outputs.
platform::SystemError WriteRecord(const OutputSet& set, OpenRecord& record) {
  CommitRecord contents;
  for (const auto& output : set.outputs) {
    contents.entries.push_back({output->finalPath, output->targetPath, output->temporaryPath,
                                output->identity, output->hadEarlier, output->earlier});
  }
  // A file at the record's name that a later run would not take as a record (another user's,
  // a link, one others may write) is not this program's to write into: the set fails.
  platform::File found;
  platform::FileIdentity foundIdentity;
  const platform::SystemError there = platform::OpenOwnFile(record.path, found, foundIdentity);
  if (!there) platform::CloseTemporary(found);
  if (there == platform::SystemError{platform::Condition::AccessDenied, 0}) return there;
  if (const platform::SystemError error =
          platform::OpenTemporary(record.path, record.file, record.identity)) {
    return error;
  }
  record.open = true;
  // Others may read it, none may write it: a later run takes only such a record.
  if (const platform::SystemError error = platform::KeepFromOthers(record.file)) return error;
  const std::string text = CommitRecordText(contents);
  return platform::Write(record.file, text.data(), text.size());
}

// The record removed where its name is still the file written, and closed.
void RemoveRecord(OpenRecord& record) {
  if (!record.open) return;
  if (!platform::CheckSameFile(record.path, record.identity)) platform::RemoveFile(record.path);
  platform::CloseTemporary(record.file);
  record.open = false;
}

// Where the set's commit record goes: its own path, or its first output's final name with
// ".commit" (`first` while the set has no output yet).
std::string RecordPathOf(const OutputSet& set, std::string_view first) {
  if (!set.recordPath.empty()) return set.recordPath;
  return (set.outputs.empty() ? std::string(first) : set.outputs.front()->finalPath) + ".commit";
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
    // A temporary found beside a commit record of this set is a new file of a commit that a
    // killed run left, which the record's finishing renames by its identity: it is not taken
    // over (emptied, it would give its name an empty output), and the set fails as where another
    // run has it; the next run finishes that commit first. A record that is none of the user's
    // fails the set as at the record's writing.
    const std::string recordPath = RecordPathOf(set, finalPath);
    if (const platform::SystemError error = platform::OpenTemporary(
            output->temporaryPath, output->file, output->identity, recordPath)) {
      if (error == platform::SystemError{platform::Condition::FileExists, 0}) {
        platform::File found;
        platform::FileIdentity foundIdentity;
        const platform::SystemError record =
            platform::OpenOwnFile(recordPath, found, foundIdentity);
        if (!record) platform::CloseTemporary(found);
        if (record == platform::SystemError{platform::Condition::AccessDenied, 0}) {
          Fail(set, OutputStep::Record, record, *output);
          set.failure.temporaryPath = recordPath;
          return false;
        }
        Fail(set, OutputStep::Create, {platform::Condition::Busy, 0}, *output);
        return false;
      }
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
  if (HasFailed(set) || set.outputs.empty()) {
    DiscardOutputs(set);
    return !HasFailed(set);
  }
  // 1. Every name looked at, and every temporary still the file written, before anything else.
  for (const auto& output : set.outputs) {
    if (const platform::SystemError error =
            platform::PrepareReplacement(output->targetPath, output->file, output->target)) {
      Fail(set, OutputStep::Check, error, *output);
      break;
    }
    output->hadEarlier =
        output->target.exists && platform::IdentityOf(output->targetPath, output->earlier);
  }
  for (const auto& output : set.outputs) {
    if (HasFailed(set)) break;
    if (const platform::SystemError error =
            platform::CheckSameFile(output->temporaryPath, output->identity)) {
      Fail(set, OutputStep::Replaced, error, *output);
    }
  }
  // 2. The record, then every file and the record on the disk, then their folders: the record
  // and every temporary's name are there before the first rename.
  OpenRecord record;
  record.path = RecordPathOf(set, {});
  if (!HasFailed(set)) {
    if (const platform::SystemError error = WriteRecord(set, record)) {
      Fail(set, OutputStep::Record, error, *set.outputs.front());
      set.failure.temporaryPath = record.path;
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
  if (!HasFailed(set)) {
    if (const platform::SystemError error = platform::SyncFile(record.file)) {
      Fail(set, OutputStep::Record, error, *set.outputs.front());
      set.failure.temporaryPath = record.path;
    }
  }
  std::vector<const std::string*> folders{&record.path};
  for (const auto& output : set.outputs) folders.push_back(&output->targetPath);
  const auto syncFolders = [&] {
    std::size_t failed = 0;
    if (const platform::SystemError error = SyncFoldersOf(folders, failed)) {
      Fail(set, OutputStep::Sync, error, *set.outputs[failed == 0 ? 0 : failed - 1]);
    }
  };
  if (!HasFailed(set)) syncFolders();
  // 3. The renames, each temporary looked at once more just before its own.
  for (const auto& output : set.outputs) {
    if (HasFailed(set)) break;
    if (const platform::SystemError error =
            platform::CheckSameFile(output->temporaryPath, output->identity)) {
      Fail(set, OutputStep::Replaced, error, *output);
      break;
    }
    if (const platform::SystemError error = Place(*output)) {
      Fail(set, OutputStep::Rename, error, *output);
      break;
    }
    output->placed = true;
  }
  if (!HasFailed(set)) syncFolders();
  // 4. Putting back, or finishing: the earlier files removed (one left there, a failure to remove
  // it, is taken over by the next run), then the record.
  if (HasFailed(set)) {
    PutBack(set);
    RemoveRecord(record);
    DiscardOutputs(set);
    return false;
  }
  for (const auto& output : set.outputs) {
    const std::string earlierAt = EarlierAt(*output);
    if (!earlierAt.empty()) platform::RemoveFile(earlierAt);
  }
  RemoveRecord(record);
  for (const auto& output : set.outputs) {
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

namespace {

// The whole text of an open record, up to a size no record of a set reaches.
bool ReadRecord(platform::File file, std::string& text) {
  constexpr std::size_t kMostBytes = 1 << 20;
  char buffer[4096];
  text.clear();
  for (;;) {
    std::size_t got = 0;
    if (platform::Read(file, buffer, sizeof buffer, got)) return false;
    if (got == 0) return true;
    text.append(buffer, got);
    if (text.size() > kMostBytes) return false;
  }
}

bool IsSame(const std::string& path, const platform::FileIdentity& identity) {
  return !platform::CheckSameFile(path, identity);
}

OutputHolds HoldsOf(const CommitRecordEntry& entry) {
  if (IsSame(entry.targetPath, entry.written)) return OutputHolds::New;
  if (entry.hadEarlier && IsSame(entry.targetPath, entry.earlier)) return OutputHolds::Earlier;
  platform::FileIdentity any;
  return platform::IdentityOf(entry.targetPath, any) ? OutputHolds::Other : OutputHolds::Nothing;
}

}  // namespace

InterruptedCommit FinishInterruptedCommit(std::string_view recordPath,
                                          const std::vector<std::string>& ownTargets) {
  using Outcome = InterruptedCommitOutcome;
  HeldInterrupts held;
  InterruptedCommit result;
  OpenRecord record;
  record.path.assign(recordPath);
  if (const platform::SystemError error =
          platform::OpenOwnFile(record.path, record.file, record.identity)) {
    if (error.condition == platform::Condition::NotFound ||
        error.condition == platform::Condition::FolderNotFound) {
      return result;
    }
    result.outcome = error == platform::SystemError{platform::Condition::Busy, 0} ? Outcome::Busy
                                                                                  : Outcome::Refused;
    result.error = error;
    return result;
  }
  record.open = true;
  std::string text;
  if (!ReadRecord(record.file, text)) {
    platform::CloseTemporary(record.file);
    result.outcome = Outcome::Refused;
    return result;
  }
  CommitRecord contents;
  if (!ParseCommitRecord(text, contents)) {
    // Cut short as it was written: given to the disk before the first rename, it was never
    // whole, and nothing was renamed.
    if (BeginsAsCommitRecord(text)) {
      RemoveRecord(record);
      return result;
    }
    platform::CloseTemporary(record.file);
    result.outcome = Outcome::Refused;
    return result;
  }
  for (const CommitRecordEntry& entry : contents.entries) {
    result.names.push_back(entry.finalPath);
    const bool own = std::find(ownTargets.begin(), ownTargets.end(), entry.targetPath) !=
                     ownTargets.end();
    if (!own || entry.temporaryPath != entry.targetPath + ".tmp") {
      platform::CloseTemporary(record.file);
      result.outcome = Outcome::Refused;
      return result;
    }
  }
  // Each output has its new file, or has it still at its temporary's name with the earlier file
  // (or none) at its own: then the set can be finished.
  bool finishable = true;
  for (const CommitRecordEntry& entry : contents.entries) {
    const OutputHolds holds = HoldsOf(entry);
    const bool pending = IsSame(entry.temporaryPath, entry.written) &&
                         (holds == OutputHolds::Earlier || holds == OutputHolds::Nothing);
    finishable = finishable && (holds == OutputHolds::New || pending);
  }
  if (finishable) {
    for (const CommitRecordEntry& entry : contents.entries) {
      if (IsSame(entry.targetPath, entry.written)) continue;
      if (const platform::SystemError error = platform::MoveName(
              entry.temporaryPath, entry.targetPath, MoveMode::Replace, &entry.written)) {
        platform::CloseTemporary(record.file);
        result.outcome = Outcome::Failed;
        result.error = error;
        result.path = entry.finalPath;
        return result;
      }
    }
  } else {
    // An earlier file moved aside whose name lost it is given its name back.
    for (const CommitRecordEntry& entry : contents.entries) {
      if (entry.hadEarlier && HoldsOf(entry) == OutputHolds::Nothing &&
          IsSame(AsideOf(entry.temporaryPath), entry.earlier)) {
        platform::MoveName(AsideOf(entry.temporaryPath), entry.targetPath, MoveMode::NoReplace,
                           nullptr);
      }
    }
  }
  std::vector<const std::string*> folders{&record.path};
  for (const CommitRecordEntry& entry : contents.entries) folders.push_back(&entry.targetPath);
  std::size_t failed = 0;
  if (const platform::SystemError error = SyncFoldersOf(folders, failed)) {
    platform::CloseTemporary(record.file);
    result.outcome = Outcome::Failed;
    result.error = error;
    result.path = failed == 0 ? record.path : contents.entries[failed - 1].finalPath;
    return result;
  }
  for (const CommitRecordEntry& entry : contents.entries) {
    if (finishable) {
      // The earlier files, where the killed run kept them for putting back.
      for (const std::string& at : {entry.temporaryPath, AsideOf(entry.temporaryPath)}) {
        if (entry.hadEarlier && IsSame(at, entry.earlier)) platform::RemoveFile(at);
      }
    } else {
      result.holds.push_back(HoldsOf(entry));
    }
  }
  RemoveRecord(record);
  result.outcome = finishable ? Outcome::Finished : Outcome::Abandoned;
  return result;
}

}  // namespace veltra
