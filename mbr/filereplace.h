// Replacing a file as a whole, so that a failed save never destroys the file
// it replaces: the bytes go to a temporary file beside the target (on the same
// file system), which is flushed to the disk and renamed over the target; the
// folder is flushed too, so that the new name itself survives a crash.
// While it is written the temporary file is locked (flock); the next
// replacement of the same target removes the temporary files of that target
// that no process holds any more (left behind by a killed save).
// Another user's file is never replaced or removed, whoever runs the program:
// the owner of the name is compared with the effective user.
// Shared by every program that writes a file; it knows no program's error
// texts: every failure is an errno value, which the caller turns into its own
// error (a DOS error number, a translated message).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mbr {

class FolderFlushBatch;

class FileReplacement {
 public:
  FileReplacement() = default;
  // A replacement not committed removes its temporary file; the target stays as it was.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing `path`. Another user's file (or link) of that name is
  // refused with EPERM (OtherOwner()), a read-only file of one's own (no
  // owner write bit) with EACCES (ReadOnlyTarget()), both before anything is
  // made; otherwise the stale temporary files of `path` are removed
  // (RemoveStaleTemporaryFiles) and a new one is created (close-on-exec,
  // locked) with the target's permission bits (mode & 0777: never set-id
  // bits), or for a new file 0666 less the umask. Returns 0 or the errno value.
  [[nodiscard]] int Begin(const std::string& path);

  // Writes all of `bytes` (short writes are continued). Returns 0 or the errno value.
  [[nodiscard]] int Write(std::span<const uint8_t> bytes);

  // Flushes the temporary file to the disk, renames it over the target and
  // flushes the folder (with a batch: leaves that to the batch's Finish()).
  // Returns 0 or the errno value; on a failure the temporary file is gone. Up
  // to the rename the target is as it was; a target that did not exist at
  // Begin() and has been made since is not replaced (EEXIST). A failure after
  // the rename (FailedAfterRename()) leaves the new file in place, but its
  // name may not survive a power cut, so the save is not reported done.
  [[nodiscard]] int Commit(FolderFlushBatch* batch = nullptr);

  bool ReadOnlyTarget() const { return readOnlyTarget_; }
  bool OtherOwner() const { return otherOwner_; }
  bool FailedAfterRename() const { return failedAfterRename_; }

 private:
  void Discard();

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool readOnlyTarget_ = false;
  bool otherOwner_ = false;
  bool existed_ = false;
  bool failedAfterRename_ = false;
};

// Several files replaced in one run: each is flushed before its rename, and
// their folders once, at the end (Finish), instead of once per file. Until
// then no file of the batch may be reported as saved. A batch destroyed
// without Finish() flushes its folders then, ignoring failures.
class FolderFlushBatch {
 public:
  FolderFlushBatch() = default;
  ~FolderFlushBatch();
  FolderFlushBatch(const FolderFlushBatch&) = delete;
  FolderFlushBatch& operator=(const FolderFlushBatch&) = delete;

  // A file of the batch renamed in `folder` ("" for the current one).
  void Add(const std::string& folder, const std::string& path);
  // Flushes each folder once. Returns 0 or the errno value of the first
  // failure; FailedPath() then names a file of that folder.
  [[nodiscard]] int Finish();
  const std::string& FailedPath() const { return failedPath_; }

 private:
  std::vector<std::pair<std::string, std::string>> folders_;  // folder, a file in it
  std::string failedPath_;
};

// Flushes a folder ("" for the current one) so that names renamed in it
// survive a power cut. Returns 0 or the errno value; a file system that
// cannot flush a folder (EINVAL) counts as done.
[[nodiscard]] int FolderFlush(const std::string& folder);

// Removes a file of one's own, with the replacement's owner rule: another
// user's file (or link) is refused with EPERM and stays; a folder is EISDIR;
// a missing one ENOENT (the caller decides whether that is a failure).
// Returns 0 once the name is gone, else the errno value.
[[nodiscard]] int RemoveOwnFile(const std::string& path);

// Removes the temporary files that replacements of `path` left behind: the
// regular files named "." + the target's name (its first 200 bytes) + "." and
// six letters or digits, owned by this user, beside the target, that can be
// locked at once (a replacement in progress holds its lock). Failures are
// ignored: a file that stays is only a file that stays. Returns how many went.
int RemoveStaleTemporaryFiles(const std::string& path);

// The call that flushes the folder after the rename (fsync by default). A
// test puts one in its place that fails; returns the one it replaces.
using FolderSyncCall = int (*)(int fd);
FolderSyncCall SetFolderSyncForTest(FolderSyncCall sync);
// The same for the flush of the file itself before its rename (a fuzzer that
// writes files thousands of times a second has no use for their flushes).
FolderSyncCall SetFileSyncForTest(FolderSyncCall sync);

// Begin, Write and Commit in one call: 0 or the errno value of the failing step.
[[nodiscard]] int ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace mbr
