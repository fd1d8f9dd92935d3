#include "dos/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mbr/fileopen.h"
#include "mbr/fileread.h"

namespace dos {

DosFileError::DosFileError(int number, FileStep step, const std::string& detail)
    : std::runtime_error(detail), number_(number), step_(step) {}

std::string RuntimeErrorReport(const DosFileError& e) {
  char address[16];
  std::snprintf(address, sizeof address, "0000:%04X", static_cast<unsigned>(e.Step()));
  return "Runtime error " + std::to_string(e.Number()) + " at " + address + ".";
}

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWriteStep(FileStep step) { return step == FileStep::Write || step == FileStep::Close; }

}  // namespace

int DosErrorFromErrno(int err, FileStep step, const std::string& path) {
  switch (err) {
    case ENOENT:
      if (step == FileStep::Create) return kPathNotFound;
      return IsFolder(FolderOf(path)) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:  // a rename onto "." or a mount point
    case EEXIST:  // a new file's name taken by someone else while it was written
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return IsWriteStep(step) ? kDiskWriteError : step == FileStep::Read ? kDiskReadError : kAccessDenied;
  }
}

DosFileWriter::DosFileWriter(std::string path) : path_(std::move(path)) {
  // A read-only file is refused, as DOS refuses to create over one; another
  // user's file is never replaced, whoever runs the program.
  if (const int err = file_.Begin(path_)) {
    const std::string reason = file_.OtherOwner()       ? "the file belongs to another user"
                               : file_.ReadOnlyTarget() ? "the file is read-only"
                                                        : std::strerror(err);
    throw DosFileError(DosErrorFromErrno(err, FileStep::Create, path_), FileStep::Create,
                       "cannot create " + path_ + ": " + reason);
  }
}

DosFileWriter::~DosFileWriter() = default;

void DosFileWriter::Fail(int err, FileStep step) {
  throw DosFileError(DosErrorFromErrno(err, step, path_), step, "cannot write " + path_ + ": " + std::strerror(err));
}

void DosFileWriter::Write(std::span<const uint8_t> bytes) {
  if (const int err = file_.Write(bytes)) Fail(err, FileStep::Write);
}

namespace {

// The file is in place but its name may not survive a power cut: a write
// failure of the rename step, whatever the reason.
[[noreturn]] void FolderNotFlushed(const std::string& path, int err) {
  throw DosFileError(kDiskWriteError, FileStep::Close, "cannot flush the folder of " + path + ": " + std::strerror(err));
}

}  // namespace

void DosFileWriter::Commit(mbr::FolderFlushBatch* batch) {
  if (const int err = file_.Commit(batch)) {
    if (file_.FailedAfterRename()) FolderNotFlushed(path_, err);
    Fail(err, FileStep::Close);
  }
}

void FinishFolderFlushes(mbr::FolderFlushBatch& batch) {
  if (const int err = batch.Finish()) FolderNotFlushed(batch.FailedPath(), err);
}

void RemoveToolFile(const std::string& path, const std::string& what) {
  // Another user's file is never removed, whoever runs the tool.
  const int err = mbr::RemoveOwnFile(path);
  if (err == 0 || err == ENOENT) return;
  const std::string reason = err == EPERM ? "the file belongs to another user" : std::strerror(err);
  throw DosFileError(DosErrorFromErrno(err, FileStep::Create, path), FileStep::Create,
                     "cannot remove " + path + ", " + what + ": " + reason);
}

std::vector<uint8_t> ReadFileStart(const std::string& path, std::size_t count) {
  // Never waits in the open (a FIFO); a folder, FIFO or device is refused as DOS refuses it.
  mbr::FileHead head = mbr::ReadFileHead(path, count);
  if (head.NotRegular)
    throw DosFileError(kAccessDenied, FileStep::Open, "cannot open " + path + ": " + mbr::kNotRegularFileReason);
  if (head.Error != 0 && !head.ReadFailed)
    throw DosFileError(DosErrorFromErrno(head.Error, FileStep::Open, path), FileStep::Open,
                       "cannot open " + path + ": " + std::strerror(head.Error));
  if (head.Error != 0)
    throw DosFileError(DosErrorFromErrno(head.Error, FileStep::Read, path), FileStep::Read,
                       "cannot read " + path + ": " + std::strerror(head.Error));
  if (head.Bytes.size() < count)
    throw DosFileError(kDiskReadError, FileStep::Read, path + " ends before byte " + std::to_string(count));
  return std::move(head.Bytes);
}

}  // namespace dos
