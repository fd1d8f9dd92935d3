// Reading the head of a file and replacing a file whole, with the widget
// library's error texts (translated in kLibraryDomain):
//   Cannot open file "%s". %s     and     Cannot create file "%s". %s
// the first %s being the file name and the second the system's reason; and
// when only the folder flush after the rename failed (the file is in place):
//   File "%s" is in place, but its folder could not be flushed. %s
// No Qt: usable below the windows as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class EFileStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Up to maxBytes from the start of the file (fewer when the file is shorter).
std::vector<uint8_t> ReadFileHead(const std::string& path, std::size_t maxBytes);

// Writes bytes to a temporary file beside path, flushes it to the disk and
// renames it over path. On any failure the old file stays as it was and the
// temporary file is removed. A new file gets the mode 0666 less the umask, a
// replaced one keeps its permission bits; another user's file is refused
// (EPERM, "Operation not permitted").
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

// The two messages, translated, with the name and reason filled in.
std::string CannotOpenFileText(const std::string& path, const std::string& reason);
std::string CannotCreateFileText(const std::string& path, const std::string& reason);
std::string FolderNotFlushedText(const std::string& path, const std::string& reason);
