// Replacing a file as a whole, so that a failed save never destroys the file
// it replaces: the bytes go to a temporary file beside the target (on the same
// file system), which is flushed to the disk and renamed over the target; the
// folder is flushed too, so that the new name itself survives a crash.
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
  // temporary file is created (close-on-exec) with the target's mode, or for a
  // new file 0666 less the umask. Returns 0 or the errno value.
  [[nodiscard]] int Begin(const std::string& path);

  // Writes all of `bytes` (short writes are continued). Returns 0 or the errno value.
  [[nodiscard]] int Write(std::span<const uint8_t> bytes);

  // Flushes the temporary file to the disk, renames it over the target and
  // flushes the folder. Returns 0 or the errno value; on a failure the
  // temporary file is gone and the target is as it was.
  [[nodiscard]] int Commit();

  bool ReadOnlyTarget() const { return readOnlyTarget_; }

 private:
  void Discard();

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool readOnlyTarget_ = false;
};

// Begin, Write and Commit in one call: 0 or the errno value of the failing step.
[[nodiscard]] int ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace mbr
