// DOS-style files for the disk tools: every failure of the C library becomes a
// DOS error number carried by DosFileError, which the program's main turns into
// the run-time error report and the exit code.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "mbr/filereplace.h"

namespace dos {

// DOS error numbers of the run-time error report.
enum DosErrorNumber : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kDiskReadError = 100,  // also: the file ends too early
  kDiskWriteError = 101,  // also: the disk is full
};

// Where in the program a file operation failed; shown as the offset of the
// code address "0000:XXXX" so that a report says which step failed.
enum class FileStep : uint16_t { Create = 0x0010, Write = 0x0020, Close = 0x0030, Open = 0x0040, Read = 0x0050 };

class DosFileError : public std::runtime_error {
 public:
  DosFileError(int number, FileStep step, const std::string& detail);
  int Number() const { return number_; }
  FileStep Step() const { return step_; }

 private:
  int number_;
  FileStep step_;
};

// "Runtime error " + number + " at 0000:XXXX."
std::string RuntimeErrorReport(const DosFileError& e);

// The DOS number of an errno value for a step; ENOENT is told apart into a
// missing file (2) and a missing folder (3) by looking at `path`'s folder.
int DosErrorFromErrno(int err, FileStep step, const std::string& path);

// A file created or replaced as a whole: the bytes go to a temporary file
// beside it, which Commit() flushes to the disk and renames over the name.
// Until then an earlier file of that name stays as it was; a writer destroyed
// without Commit() removes its temporary file. Another user's file is refused
// (error 5, "the file belongs to another user"), as a read-only one is.
class DosFileWriter {
 public:
  explicit DosFileWriter(std::string path);
  ~DosFileWriter();
  DosFileWriter(const DosFileWriter&) = delete;
  DosFileWriter& operator=(const DosFileWriter&) = delete;

  void Write(std::span<const uint8_t> bytes);
  // With a batch the folder is flushed by FinishFolderFlushes, once for all
  // the files of a run; until then the file may not be reported as saved.
  void Commit(mbr::FolderFlushBatch* batch = nullptr);
  // After a Commit() that threw: the new file is in place all the same (only
  // the folder's flush failed).
  bool InPlace() const { return file_.FailedAfterRename(); }

 private:
  [[noreturn]] void Fail(int err, FileStep step);
  std::string path_;
  mbr::FileReplacement file_;
};

// Flushes the folders of a batch's files: a failure is error 101 at the
// rename step, naming a file of that folder.
void FinishFolderFlushes(mbr::FolderFlushBatch& batch);

// Removes a file the tools wrote (a companion or mark that must not outlive
// its image); one that is not there is fine. Every removal of the tools goes
// through here. `what` says what the file is, for the error ("the chain
// file of an earlier undo file"); a failure is DosFileError at the create step.
void RemoveToolFile(const std::string& path, const std::string& what);

// Reads exactly `count` bytes from the start of a file (bytes after them are
// not read); a shorter file is DOS error 100.
std::vector<uint8_t> ReadFileStart(const std::string& path, std::size_t count);

}  // namespace dos
