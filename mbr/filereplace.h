// Replacing a file as a whole, so that a failed save never destroys the file
// it replaces: the bytes go to a temporary file beside the target (on the same
// file system), which is flushed to the disk and renamed over the target; the
// folder is flushed too, so that the new name itself survives a crash.
// While it is written the temporary file is locked (flock); the next
// replacement of the same target removes the temporary files of that target
// that no process holds any more (left behind by a killed save).
// Shared by every program that writes a file; it knows no program's error
// texts: every failure is an errno value, which the caller turns into its own
// error (a DOS error number, a translated message).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mbr {

class FileReplacement {
 public:
  FileReplacement() = default;
  // A replacement not committed removes its temporary file; the target stays as it was.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing `path`. A read-only target is refused with EACCES before
  // anything is made (ReadOnlyTarget() then tells it apart); otherwise the
  // stale temporary files of `path` are removed (RemoveStaleTemporaryFiles)
  // and a new one is created (close-on-exec, locked) with the target's mode,
  // or for a new file 0666 less the umask. Returns 0 or the errno value.
  [[nodiscard]] int Begin(const std::string& path);

  // Writes all of `bytes` (short writes are continued). Returns 0 or the errno value.
  [[nodiscard]] int Write(std::span<const uint8_t> bytes);

  // Flushes the temporary file to the disk, renames it over the target and
  // flushes the folder. Returns 0 or the errno value; on a failure the
  // temporary file is gone. Up to the rename the target is as it was; a
  // failure after it (FailedAfterRename()) leaves the new file in place, but
  // its name may not survive a power cut, so the save is not reported done.
  [[nodiscard]] int Commit();

  bool ReadOnlyTarget() const { return readOnlyTarget_; }
  bool FailedAfterRename() const { return failedAfterRename_; }

 private:
  void Discard();

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool readOnlyTarget_ = false;
  bool failedAfterRename_ = false;
};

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

// Begin, Write and Commit in one call: 0 or the errno value of the failing step.
[[nodiscard]] int ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace mbr
