#include "mbr/fileopen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mbr {

OpenedFile OpenRegularFile(const std::string& path) {
  OpenedFile result;
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; the
  // type check below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    result.Error = errno;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.Error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    result.Error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    result.NotRegular = true;
  } else {
    // A regular file never blocks, but reads are ordinary blocking reads again.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
      result.Fd = fd;
      return result;
    }
    result.Error = errno;
  }
  ::close(fd);
  return result;
}

}  // namespace mbr
