// What a restore writes of the GPT file beside its image: the sectors of both
// copies of the GUID partition table by LBA, or why it writes none. Pure
// logic: the restore reads the files and the disk, asks, keeps the undo files
// and writes; sector 0 (the protective MBR) is the image's, written as always.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "mbr/gpt.h"
#include "mbr/gptfile.h"
#include "mbr/imagefingerprint.h"

namespace dos {

// The disk the GPT file is to be written to.
struct GptTarget {
  uint64_t DiskSectors = 0;
  uint32_t SectorSize = kSectorBytes;
  // The sectors at GptRestoreLbas as they are now; one missing could not be read.
  std::map<uint64_t, SectorBuffer> Present;
  // The GPT on the disk now (ReadGpt), when it has one.
  std::optional<mbr::GptReading> PresentGpt;
};

// One sector to write: where, what it holds now (for the undo file) and what
// it gets.
struct GptSectorWrite {
  uint64_t Lba = 0;
  SectorBuffer Old{};
  SectorBuffer New{};

  bool operator==(const GptSectorWrite&) const = default;
};

// Either the writes, in the order to write them (each copy's array before its
// header, the primary first), or why nothing is written, as the end of a
// sentence ("saved from a disk of another size").
struct GptRestorePlan {
  std::vector<GptSectorWrite> Writes;
  std::optional<std::string> Refusal;
};

// The sectors a restore of `file` writes (for a copy held alone, also those of
// the other copy, rebuilt from it), to be read into GptTarget::Present
// first. Empty when the file holds no copy intact for its own disk.
std::vector<uint64_t> GptRestoreLbas(const mbr::GptFile& file);

// Both copies as a restore of `file` writes them (a copy the file does not
// hold rebuilt from the other), as a reading for the GPT check; nullopt when
// the file holds no copy intact for its own disk.
std::optional<mbr::GptReading> GptAsRestored(const mbr::GptFile& file);

// The plan of writing `file` beside the image of fingerprint `image` to
// `target`. Refused, in this order: not saved with this image; saved from a
// disk with another sector size, or of another size; no copy intact; a
// copy that would overwrite the other; a GPT on the target (a copy whose
// header is sound) with another disk GUID; a sector that cannot be read.
// A copy the file does not hold is rebuilt from the other (MirroredGptCopy).
GptRestorePlan PlanGptRestore(const mbr::GptFile& file, const mbr::ImageFingerprint& image, const GptTarget& target);

}  // namespace dos
