/*
 * Looks for the chain file and the GPT file beside an image and sorts each into a state. Both
 * readers take the same path: derive the name, read the bytes, decode them, compare the result
 * with the image. The first step that fails decides the state, and decoded contents are handed out
 * only with Taken.
 */
#include "mbr/companionfiles.h"

#include <cerrno>

#include "mbr/fileread.h"
#include "mbr/imagefingerprint.h"

namespace mbr {

namespace {

// The file's bytes (one more than the largest file of its kind, which tells a
// longer file from it), or nullopt with the read's state set.
std::optional<std::vector<uint8_t>> ReadCompanion(CompanionRead& read, std::size_t maxSize) {
  // The largest chain file has 64 + 16384 * 520 + 4 = 8519748 bytes, so up to 8519749 are read. A
  // longer file then fails the decoder's exact size check and counts as Malformed, instead of
  // passing as valid once cut.
  FileHead head = ReadFileHead(read.Path, maxSize + 1);
  // State keeps its initial value Absent here, so a missing companion is no error.
  if (head.Error == ENOENT) return std::nullopt;  // none: the image alone
  if (!head.Ok()) {
    read.State = CompanionState::Unreadable;
    read.Error = head.Error;
    read.NotRegular = head.NotRegular;
    return std::nullopt;
  }
  return std::move(head.Bytes);
}

}  // namespace

ChainCompanion ReadChainCompanion(const std::string& imagePath, std::span<const uint8_t, kSectorSize> mbrSector) {
  ChainCompanion c;
  c.Read.Path = ChainFileName(imagePath);
  const auto bytes = ReadCompanion(c.Read, kMaxChainFileSize);
  // ReadCompanion has already set the state, be it Absent or Unreadable.
  if (!bytes) return c;
  std::optional<ChainFile> chain = DecodeChainFile(*bytes);
  if (!chain) {
    c.Read.State = CompanionState::Malformed;
  } else if (!ChainBelongsTo(*chain, mbrSector)) {
    c.Read.State = CompanionState::OtherImage;
  } else {
    c.Read.State = CompanionState::Taken;
    c.Chain = std::move(chain);
  }
  return c;
}

GptCompanion ReadGptCompanion(const std::string& imagePath, std::span<const uint8_t, kImageSize> imageBytes) {
  GptCompanion c;
  c.Read.Path = GptFileName(imagePath);
  const auto bytes = ReadCompanion(c.Read, kMaxGptFileSize);
  if (!bytes) return c;
  std::optional<GptFile> gpt = DecodeGptFile(*bytes);
  if (!gpt) {
    c.Read.State = CompanionState::Malformed;
  } else if (gpt->Fingerprint != FingerprintOf(imageBytes)) {
    c.Read.State = CompanionState::OtherImage;
  } else {
    c.Read.State = CompanionState::Taken;
    c.Gpt = std::move(gpt);
  }
  return c;
}

CompanionFiles ReadCompanionFiles(const std::string& imagePath, std::span<const uint8_t, kImageSize> imageBytes) {
  // The chain file is judged by sector 0 alone, which follows the image's header; the GPT file
  // needs the whole image for its fingerprint.
  return CompanionFiles{ReadChainCompanion(imagePath, imageBytes.subspan<kHeaderSize, kSectorSize>()),
                        ReadGptCompanion(imagePath, imageBytes)};
}

GptReading GptReadingOf(const GptFile& file) {
  GptReading r;
  r.Primary = file.Primary;
  r.Backup = file.Backup;
  // A copy the file lacks is not checked, and its problem keeps its initial value.
  if (r.Primary) r.PrimaryProblem = CheckGptCopy(*r.Primary, file.DiskSectors, file.SectorSize);
  if (r.Backup) r.BackupProblem = CheckGptCopy(*r.Backup, file.DiskSectors, file.SectorSize);
  return r;
}

}  // namespace mbr
