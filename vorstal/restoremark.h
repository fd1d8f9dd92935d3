// The mark of a restore in progress: a small file beside the undo image
// (DISK0.UND.RUN) that names the image being restored. A restore that writes
// more than sector 0 makes it, durable, after its undo files and before its
// first disk write, and removes it after its last write read back as
// written; a restore that was killed or failed half-way leaves it, and the
// next run on that image or undo file says that the disk may hold part of
// the restore and which undo image brings it back.
#pragma once

#include <optional>
#include <string>

namespace dos {

// "DISK0.UND.RUN" beside the undo image "DISK0.UND".
std::string RestoreMarkName(const std::string& undoName);

// Marks a restore of `imageName` whose undo image is `undoName`. Throws DosFileError.
void SetRestoreMark(const std::string& undoName, const std::string& imageName);
// Removes the mark. Throws DosFileError.
void ClearRestoreMark(const std::string& undoName);

// A restore that did not end: the image it wrote and the undo image that
// brings the disk back.
struct InterruptedRestore {
  std::string Image, Undo;
};
// The restore marked beside `undoName`, when there is one.
std::optional<InterruptedRestore> FindInterruptedRestore(const std::string& undoName);

// The interrupted restore that concerns a run on `fileName`: one whose undo
// image is the undo file of `fileName` (a restore of it), or is `fileName`
// itself (the undo image); nullopt when there is none.
std::optional<InterruptedRestore> InterruptedRestoreOf(const std::string& fileName);

}  // namespace dos
