#include "vorstal/undopair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/dosfile.h"
#include "mbr/fileopen.h"
#include "mbr/fileread.h"
#include "mbr/imagefingerprint.h"

namespace dos {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

[[noreturn]] void CannotKeepAside(const std::string& from, const std::string& to, const std::string& why) {
  throw DosFileError(kDiskWriteError, FileStep::Create, "cannot keep " + from + " as " + to + ": " + why);
}

// The earlier companion under the hidden name: a hard link, or on a file
// system without them a copy.
void KeepAside(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return;
  if (errno == EEXIST) CannotKeepAside(from, to, std::strerror(EEXIST));
  mbr::FileHead head = mbr::ReadFileHead(from, mbr::kMaxChainFileSize + 1);
  if (!head.Ok()) CannotKeepAside(from, to, head.NotRegular ? mbr::kNotRegularFileReason : std::strerror(head.Error));
  DosFileWriter copy(to);
  copy.Write(head.Bytes);
  copy.Commit();
}

}  // namespace

std::string EarlierCompanionName(const std::string& companionName) {
  const std::size_t slash = companionName.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return companionName.substr(0, base) + "." + companionName.substr(base) + ".earlier";
}

void ReplaceUndoPair(const std::string& imageName, std::span<const uint8_t> image, const std::string& companionName,
                     const std::optional<mbr::ChainFile>& sectors) {
  const std::string aside = EarlierCompanionName(companionName);
  // One left by a run that was killed is of no pair any more.
  RemoveToolFile(aside, "the earlier chain file of an undo file");
  const bool hadCompanion = Exists(companionName);
  if (hadCompanion) KeepAside(companionName, aside);
  std::optional<DosFileWriter> imageFile;
  try {
    if (sectors) {
      mbr::ChainFile bound = *sectors;
      bound.Fingerprint = mbr::FingerprintOf(image);
      DosFileWriter companion(companionName);
      companion.Write(mbr::EncodeChainFile(bound));
      companion.Commit();
    } else {
      // A new undo image must not keep the companion of an earlier one:
      // restoring it would write those sectors back.
      RemoveToolFile(companionName, "the chain file of an earlier undo file");
    }
    imageFile.emplace(imageName);
    imageFile->Write(image);
    imageFile->Commit();
  } catch (const DosFileError& e) {
    // The new image in place (only its folder's flush failed) goes with the new companion.
    if (!imageFile || !imageFile->InPlace()) {
      // The earlier companion still in its place is the aside name's own file.
      struct stat kept {}, named {};
      const bool untouched = hadCompanion && ::lstat(aside.c_str(), &kept) == 0 &&
                             ::lstat(companionName.c_str(), &named) == 0 && kept.st_dev == named.st_dev &&
                             kept.st_ino == named.st_ino;
      const bool back = untouched      ? ::unlink(aside.c_str()) == 0
                        : hadCompanion ? ::rename(aside.c_str(), companionName.c_str()) == 0
                                       : ::unlink(companionName.c_str()) == 0 || errno == ENOENT;
      if (!back)
        throw DosFileError(e.Number(), e.Step(),
                           std::string(e.what()) + "; " + companionName + " cannot be put back: " +
                               std::strerror(errno) + (hadCompanion ? " (the earlier one is kept as " + aside + ")" : ""));
    }
    throw;
  }
  RemoveToolFile(aside, "the earlier chain file of an undo file");
}

}  // namespace dos
