#include "filestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gettext.h"

namespace {

// Replaces the "%s" markers in order; a translation may move or drop them.
std::string FormatS(const std::string& pattern, const std::string& first, const std::string& second) {
  std::string out;
  const std::string* args[] = {&first, &second};
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < 2) {
      out += *args[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string Reason(int error) { return std::strerror(error); }

// Closes a descriptor when the scope ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string CannotOpenFileText(const std::string& path, const std::string& reason) {
  return FormatS(LibGetText("Cannot open file \"%s\". %s"), path, reason);
}

std::string CannotCreateFileText(const std::string& path, const std::string& reason) {
  return FormatS(LibGetText("Cannot create file \"%s\". %s"), path, reason);
}

std::vector<uint8_t> ReadFileHead(const std::string& path, std::size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileStreamError(CannotOpenFileText(path, Reason(errno)));
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    throw EFileStreamError(CannotOpenFileText(path, Reason(EISDIR)));
  std::vector<uint8_t> bytes(maxBytes);
  std::size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(fd, bytes.data() + got, maxBytes - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileStreamError(CannotOpenFileText(path, Reason(errno)));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  // A read-only file is refused, as creating over it would be: the rename
  // below would otherwise replace a backup that its owner has made read-only.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
    throw EFileStreamError(CannotCreateFileText(path, Reason(EACCES)));
  // The temporary file lies beside the target, so that the rename stays on one
  // file system; its name keeps within NAME_MAX (255) for a long target name.
  const std::size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  std::string temp = path.substr(0, nameStart) + "." + path.substr(nameStart, 200) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw EFileStreamError(CannotCreateFileText(path, Reason(errno)));
  FdCloser closer{fd};
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    throw EFileStreamError(CannotCreateFileText(path, Reason(error)));
  };

  // mkostemp makes the file 0600; give it the mode the user would get otherwise.
  struct stat old {};
  mode_t mode;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail(errno);

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) fail(EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  closer.fd = -1;
  if (::close(fd) != 0) fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
  // Make the new name itself durable; the file is already in place, so a
  // failure here is not reported.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}
