#include "vorstal/restoremark.h"

#include <cerrno>

#include "cli/runfiles.h"
#include "dos/dosfile.h"
#include "mbr/companionname.h"
#include "mbr/fileread.h"

namespace dos {

namespace {

// A mark holds a name: more is no mark of ours.
constexpr std::size_t kMaxMarkSize = 4096;

}  // namespace

std::string RestoreMarkName(const std::string& undoName) { return mbr::CompanionFileName(undoName, "RUN"); }

void SetRestoreMark(const std::string& undoName, const std::string& imageName) {
  const std::string text = imageName + "\n";
  DosFileWriter mark(RestoreMarkName(undoName));
  mark.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  mark.Commit();
}

void ClearRestoreMark(const std::string& undoName) {
  RemoveToolFile(RestoreMarkName(undoName), "the mark of a restore in progress");
}

std::optional<InterruptedRestore> FindInterruptedRestore(const std::string& undoName) {
  const mbr::FileHead head = mbr::ReadFileHead(RestoreMarkName(undoName), kMaxMarkSize + 1);
  // A mark that cannot be read is a mark all the same: the undo image is named.
  if (head.Error == ENOENT) return std::nullopt;
  InterruptedRestore found{{}, undoName};
  if (head.Ok() && head.Bytes.size() <= kMaxMarkSize) {
    found.Image.assign(head.Bytes.begin(), head.Bytes.end());
    if (const std::size_t end = found.Image.find('\n'); end != std::string::npos) found.Image.resize(end);
  }
  return found;
}

std::optional<InterruptedRestore> InterruptedRestoreOf(const std::string& fileName) {
  if (std::optional<InterruptedRestore> own = FindInterruptedRestore(UndoFileName(fileName))) return own;
  return FindInterruptedRestore(fileName);
}

}  // namespace dos
