// The repair of a GUID partition table from its other copy: when one copy
// read off the disk is damaged and the other intact, the intact copy moved to
// the damaged one's place (its LBAs swapped, the array's place set, the CRCs
// computed anew) makes the recovered GPT file, with a protective MBR sector
// for the image beside it. Pure logic: the run reads the disk and writes the
// files, which vorstal's restore then writes to the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bios/biosdisk.h"
#include "mbr/gpt.h"
#include "mbr/gptfile.h"
#include "mbr/mbrimage.h"

namespace dos {

struct GptRepair {
  enum class Used { Primary, Backup } From = Used::Primary;  // the intact copy
  uint64_t FromLba = 0;          // its header's sector
  mbr::GptProblem Damage{};      // what was wrong with the other copy
  SectorBuffer Mbr{};            // sector 0 of the recovered image
  mbr::GptFile File;             // both copies, bound to the image of Mbr with the geometry given
  // "GUID partition table rebuilt from its backup copy at sector N (the primary copy: header CRC wrong)"
  std::string Line;
};

// The repair of `gpt` on a disk of `diskSectors` 512-byte sectors whose
// sector 0 is `presentMbr`; the image's header gets `geometry`. Sector 0
// stays as it is when it already protects a GPT (a $EE entry and the
// signature: a hybrid MBR is kept); else it becomes a protective MBR (the
// disk's boot code and disk signature kept, one $EE entry from sector 1 over
// the disk, at most 2^32 - 1 sectors). nullopt when there is nothing to
// repair (both copies intact, or no GPT) or nothing to repair from (neither
// intact, or the moved copy would not be intact in its new place).
std::optional<GptRepair> PlanGptRepair(const mbr::GptReading& gpt, uint64_t diskSectors,
                                       const SectorBuffer& presentMbr, const mbr::DiskGeometry& geometry);

}  // namespace dos
