#include "mbr/filereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace mbr {

namespace {

// The folder part of a path with its slash ("dir/", "/"); empty for a bare name.
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int FileReplacement::Begin(const std::string& path) {
  Discard();
  path_ = path;
  readOnlyTarget_ = false;
  // A read-only file is refused, as creating over it would be: the rename
  // below would otherwise replace a backup that its owner has made read-only.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    readOnlyTarget_ = true;
    return EACCES;
  }
  // The temporary file lies beside the target, so that the rename stays on one
  // file system; its name keeps within NAME_MAX (255) for a long target name.
  const std::string folder = FolderPart(path);
  std::string temp = folder + "." + path.substr(folder.size(), 200) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = fd;
  temp_ = temp;
  // mkostemp makes the file 0600; give it the mode the user would get otherwise.
  mode_t mode;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    return err;
  }
  return 0;
}

int FileReplacement::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int FileReplacement::Commit() {
  if (fd_ < 0) return EBADF;
  auto fail = [this](int err) {
    Discard();
    return err;
  };
  if (::fsync(fd_) != 0) return fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail(errno);
  temp_.clear();
  // Make the new name itself durable; the file is already in place, so a
  // failure here is not reported.
  const std::string folder = FolderPart(path_);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
  FileReplacement file;
  if (const int err = file.Begin(path)) return err;
  if (const int err = file.Write(bytes)) return err;
  return file.Commit();
}

}  // namespace mbr
