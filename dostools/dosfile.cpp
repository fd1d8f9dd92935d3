/*
 * Reads and writes files and turns Linux failures into DOS runtime errors. A step that fails hands
 * its errno to DosErrorFromErrno and throws a DosFileError, which RuntimeErrorReport can put into
 * words. Writing goes to a temporary file beside the target: the constructor creates it, Write
 * appends to it and Commit renames it over the target, which stays as it was until then. Write
 * belongs before Commit, which gives up the descriptor.
 */
#include "dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dos {

DosFileError::DosFileError(int number, FileStep step, const std::string& detail)
    : std::runtime_error(detail), number_(number), step_(step) {}

std::string RuntimeErrorReport(const DosFileError& e) {
  char address[16];
  // The step's enum value is printed as the address, so Open appears as 0000:0040. Even eight hex
  // digits fit: 5 + 8 characters and the end zero take 14 of the 16 bytes.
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

// The errno alone decides for most listed codes. The step matters for ENOENT and for codes not
// listed: EIO is a read error at Read but a write error at Write or Close.
int DosErrorFromErrno(int err, FileStep step, const std::string& path) {
  switch (err) {
    case ENOENT:
      // A file to be created need not exist, so ENOENT here means its folder is missing.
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
  // A read-only file is refused, as DOS refuses to create over one: a rename
  // would otherwise replace a backup that its owner has made read-only.
  struct stat existing{};
  const bool exists = ::stat(path_.c_str(), &existing) == 0;
  // The mode bits are tested on their own because access() grants root the writing of a 0444 file;
  // access() then catches a file that others may write but this user may not.
  if (exists && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & 0222) == 0 || ::access(path_.c_str(), W_OK) != 0)) {
    throw DosFileError(kAccessDenied, FileStep::Create, "cannot create " + path_ + ": the file is read-only");
  }
  // Directory entries beside the target keep the rename on one file system.
  const std::string folder = FolderOf(path_);
  const std::string base = path_.substr(path_.rfind('/') == std::string::npos ? 0 : path_.rfind('/') + 1);
  // The temporary name stays within NAME_MAX even when the target's name is long.
  std::string pattern = (folder == "/" ? std::string("/") : folder + "/") + "." + base.substr(0, 200) + ".XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) {
    const int err = errno;
    throw DosFileError(DosErrorFromErrno(err, FileStep::Create, path_), FileStep::Create,
                       "cannot create " + path_ + ": " + std::strerror(err));
  }
  temp_ = pattern;
  // mkstemp makes the file private; a replaced file keeps its mode, a new one
  // gets the usual 0666 less the umask.
  mode_t mode;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is zeroed and put back at once; 022 gives a
    // new file the mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
}

// After a full Commit both members are cleared and nothing is done here; otherwise the temporary
// file is removed.
DosFileWriter::~DosFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void DosFileWriter::Fail(int err, FileStep step) {
  throw DosFileError(DosErrorFromErrno(err, step, path_), step, "cannot write " + path_ + ": " + std::strerror(err));
}

void DosFileWriter::Write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, FileStep::Write);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

void DosFileWriter::Commit() {
  // The data must be on the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd_) != 0) Fail(errno, FileStep::Close);
  const int fd = fd_;
  // Given up before close, so that the destructor does not close the same number again when close
  // fails.
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno, FileStep::Close);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) Fail(errno, FileStep::Close);
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::vector<uint8_t> ReadFileStart(const std::string& path, std::size_t count) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    const int err = errno;
    throw DosFileError(DosErrorFromErrno(err, FileStep::Open, path), FileStep::Open,
                       "cannot open " + path + ": " + std::strerror(err));
  }
  std::vector<uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 is the end of the file: 300 bytes where 520 are asked for give kDiskReadError,
    // not a short buffer.
    if (n <= 0) {
      const int err = n < 0 ? errno : 0;
      ::close(fd);
      throw DosFileError(n < 0 ? DosErrorFromErrno(err, FileStep::Read, path) : kDiskReadError, FileStep::Read,
                         n < 0 ? "cannot read " + path + ": " + std::strerror(err) : path + " ends before byte " +
                                                                                        std::to_string(count));
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace dos
