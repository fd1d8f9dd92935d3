// Opening a file that is read as a whole (an MBR image) without ever waiting:
// the open does not block (a FIFO without a writer would wait in open(2) for
// good), and anything that is not a regular file is refused before a byte is
// read. Errors are errno values, as in the file replacement; the callers make
// their own texts.
#pragma once

#include <string>

namespace mbr {

struct OpenedFile {
  int Fd = -1;     // open for reading (blocking again, close-on-exec); -1 on failure
  int Error = 0;   // errno of the failure; EISDIR for a folder
  bool NotRegular = false;  // opened, but a FIFO, device or socket: refused
};

// Opens `path` for reading. A folder gives EISDIR; a FIFO, device or socket
// gives NotRegular (with Error 0); the descriptor is then already closed.
[[nodiscard]] OpenedFile OpenRegularFile(const std::string& path);

// The reason a refused file is shown with, in the system's style.
inline constexpr const char* kNotRegularFileReason = "Not a regular file";

}  // namespace mbr
