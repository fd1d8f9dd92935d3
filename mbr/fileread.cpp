/*
 * Reads up to maxBytes from the start of a regular file; after a read error the bytes already read
 * are kept beside the errno.
 */
#include "mbr/fileread.h"

#include <unistd.h>

#include <cerrno>

#include "mbr/fileopen.h"

namespace mbr {

FileHead ReadFileHead(const std::string& path, std::size_t maxBytes) {
  FileHead head;
  const OpenedFile opened = OpenRegularFile(path);
  head.NotRegular = opened.NotRegular;
  head.Error = opened.Error;
  if (opened.Fd < 0) return head;
  head.Bytes.resize(maxBytes);
  std::size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(opened.Fd, head.Bytes.data() + got, maxBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      head.Error = errno;
      head.ReadFailed = true;
      break;
    }
    // Zero means the end of the file; a merely short read goes round again.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(opened.Fd);
  head.Bytes.resize(got);
  return head;
}

}  // namespace mbr
