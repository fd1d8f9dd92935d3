#include "mbr/fileread.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "mbr/fileopen.h"

namespace mbr {

FileHead ReadFileHead(const std::string& path, std::size_t maxBytes) {
  FileHead head;
  const OpenedFile opened = OpenRegularFile(path);
  head.NotRegular = opened.NotRegular;
  head.Error = opened.Error;
  if (opened.Fd < 0) return head;
  // The buffer grows with what is read: the limit of a large file (a chain
  // file may have 8 MiB) is not paid for by a small one.
  head.Bytes.resize(std::min<std::size_t>(maxBytes, 64 * 1024));
  std::size_t got = 0;
  while (got < maxBytes) {
    if (got == head.Bytes.size()) head.Bytes.resize(std::min(maxBytes, 2 * head.Bytes.size()));
    const ssize_t n = ::read(opened.Fd, head.Bytes.data() + got, head.Bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      head.Error = errno;
      head.ReadFailed = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(opened.Fd);
  head.Bytes.resize(got);
  return head;
}

}  // namespace mbr
