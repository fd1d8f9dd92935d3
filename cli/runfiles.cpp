/*
 * Works out the names of the files that go with a run of either disk tool: images with their
 * companion files, the undo file and the kept backup. The functions that take the options fill a
 * struct of names, and All() flattens it into a list. An empty name stands for a file that plays
 * no part in the run, and it is dropped from that list.
 */
#include "cli/runfiles.h"

#include <sys/stat.h>

#include "dos/argname.h"
#include "dos/dosname.h"
#include "dos/dostext.h"
#include "mbr/ebrchainfile.h"

namespace dos {

namespace {

// lstat does not follow links, so even a dangling symbolic link counts as taken. A name also
// counts when DosNameMatches finds a match for it.
bool Taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || !DosNameMatches(path).empty();
}

void AddName(std::vector<std::string>& names, const std::string& name) {
  if (!name.empty()) names.push_back(name);
}

}  // namespace

ImageFiles ImageFiles::Beside(const std::string& image) {
  if (image.empty()) return {};
  return ImageFiles{image, mbr::CompanionFileName(image, kChainExtension), mbr::CompanionFileName(image, kGptExtension),
                    mbr::CompanionFileName(image, kBootRepairExtension)};
}

void ImageFiles::AddTo(std::vector<std::string>& names) const {
  for (const std::string* n : {&Image, &Chain, &Gpt, &BootRepair}) AddName(names, *n);
}

std::vector<std::string> VorstalRunFiles::All() const {
  std::vector<std::string> names;
  for (const ImageFiles* f : {&Image, &Undo, &Kept}) f->AddTo(names);
  return names;
}

VorstalRunFiles VorstalFilesOf(const VorstalOptions& o) {
  VorstalRunFiles files;
  if (!o.Restore) {
    files.Image = ImageFiles::Beside(o.FileName);
    // When no backup name is free, KeptBackupName gives an empty string and Kept stays empty.
    files.Kept = ImageFiles::Beside(KeptBackupName(o.FileName));
    return files;
  }
  const std::string image = FindDosName(o.FileName);
  files.Image = ImageFiles::Beside(image);
  files.Undo = ImageFiles::Beside(UndoFileName(image));
  return files;
}

std::vector<std::string> MirkdaleRunFiles::All() const {
  std::vector<std::string> names;
  AddName(names, Binary);
  AddName(names, Protocol);
  Recovered.AddTo(names);
  return names;
}

MirkdaleRunFiles MirkdaleFilesOf(const ScanOptions& o) {
  MirkdaleRunFiles files;
  files.Binary = o.BinaryName;
  if (o.Protocol) files.Protocol = ProtocolFileName(o.BinaryName);
  if (o.Recover) files.Recovered = ImageFiles::Beside(RecoveredImageName(o.BinaryName));
  return files;
}

std::string UndoFileName(const std::string& imageFile) {
  // Restoring the undo file must not replace it before the write: if the
  // write then failed, the sector it held would be gone from every file. Its
  // own undo file is therefore the RED ("redo") file, whose undo is UND again.
  const std::size_t slash = imageFile.rfind('/');
  const std::size_t dot = imageFile.rfind('.');
  // The dot must come after the last slash, so a folder such as "a.und/disk" does not count. For
  // "disk.UND" the size is 8 and the dot is at 4, which leaves the 4 characters of ".UND"; setting
  // bit 0x20 makes the letters compare in lower case.
  const bool isUndo = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                      imageFile.size() - dot == 4 && (imageFile[dot + 1] | 0x20) == 'u' &&
                      (imageFile[dot + 2] | 0x20) == 'n' && (imageFile[dot + 3] | 0x20) == 'd';
  const std::string_view extension = isUndo ? "RED" : "UND";
  return ApplyNameRule(imageFile, [extension](std::string_view n) { return ChangeExtension(n, extension); });
}

// Tries the extensions M01 to M99 in order, so n = 7 gives "M07" and n = 42 gives "M42". The
// result is empty when all are taken, and callers must allow for that.
std::string KeptBackupName(const std::string& imageFile) {
  for (int n = 1; n <= 99; ++n) {
    const std::string extension = std::string("M") + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
    const std::string name =
        ApplyNameRule(imageFile, [&](std::string_view v) { return ChangeExtension(v, extension); });
    // The chain file's name must be free as well, or a new backup could end up beside a chain file
    // that belongs to something else.
    if (!Taken(name) && !Taken(mbr::ChainFileName(name))) return name;
  }
  return {};
}

}  // namespace dos
