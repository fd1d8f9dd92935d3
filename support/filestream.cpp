#include "support/filestream.h"

#include <cerrno>
#include <cstring>

#include "mbr/fileopen.h"
#include "mbr/fileread.h"
#include "mbr/filereplace.h"
#include "support/gettext.h"

namespace {

// Replaces the "%s" markers in order; a translation may move or drop them.
std::string FormatS(const std::string& pattern, const std::string& first, const std::string& second) {
  std::string out;
  const std::string* args[] = {&first, &second};
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Arguments go in by position, path first, whatever order a translation prefers. A third "%s"
    // stays as text, and inserted text is not scanned again, so a path containing "%s" is kept
    // whole.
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

}  // namespace

std::string CannotOpenFileText(const std::string& path, const std::string& reason) {
  return FormatS(LibGetText("Cannot open file \"%s\". %s"), path, reason);
}

std::string CannotCreateFileText(const std::string& path, const std::string& reason) {
  return FormatS(LibGetText("Cannot create file \"%s\". %s"), path, reason);
}

std::vector<uint8_t> ReadFileHead(const std::string& path, std::size_t maxBytes) {
  // Never waits in the open (a FIFO without a writer); a folder, FIFO or device is refused.
  mbr::FileHead head = mbr::ReadFileHead(path, maxBytes);
  // Tested before Error because this refusal has its own reason text instead of a system error
  // number.
  if (head.NotRegular) throw EFileStreamError(CannotOpenFileText(path, mbr::kNotRegularFileReason));
  if (head.Error != 0) throw EFileStreamError(CannotOpenFileText(path, Reason(head.Error)));
  // A member of a local is not moved implicitly on return; without std::move the bytes would be
  // copied.
  return std::move(head.Bytes);
}

std::string FolderNotFlushedText(const std::string& path, const std::string& reason) {
  return FormatS(LibGetText("File \"%s\" is in place, but its folder could not be flushed. %s"), path, reason);
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  mbr::FileReplacement file;
  int err = file.Begin(path);
  if (err == 0) err = file.Write(bytes);
  if (err == 0) err = file.Commit();
  if (err == 0) return;
  // After the rename the file is there; only its name may not survive a power cut.
  if (file.FailedAfterRename()) throw EFileStreamError(FolderNotFlushedText(path, Reason(err)));
  throw EFileStreamError(CannotCreateFileText(path, Reason(err)));
}
