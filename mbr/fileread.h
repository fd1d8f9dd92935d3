// Reading the start of a regular file whole (an MBR image, a chain file), the
// one way every program reads such a file: opened through OpenRegularFile, so
// it never blocks and refuses what is not a regular file. Errors are errno
// values; the callers make their own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mbr {

struct FileHead {
  std::vector<uint8_t> Bytes;  // up to the count asked for; fewer when the file is shorter
  int Error = 0;               // errno of the failed open or read; EISDIR for a folder
  bool ReadFailed = false;     // the open went through and a read failed (Error holds why)
  bool NotRegular = false;     // a FIFO, device or socket: refused before a byte is read
  bool Ok() const { return Error == 0 && !NotRegular; }
};

// The first `maxBytes` bytes of `path` (short reads are continued).
[[nodiscard]] FileHead ReadFileHead(const std::string& path, std::size_t maxBytes);

}  // namespace mbr
