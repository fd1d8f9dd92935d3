// The boot sectors to put back with a recovered table: for each NTFS, FAT32
// and exFAT of the plan whose own boot sector is damaged and whose backup is
// whole, the sectors of that backup to write over the damaged ones (the
// records of the boot repair file); for each ext file system found through
// a copy of its superblock, the e2fsck that repairs it from that copy. Only
// reads, through the reader it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bios/biosdisk.h"
#include "mbr/bootrepairfile.h"
#include "recovery/recoveryplan.h"

namespace dos {

// An ext file system whose primary superblock is damaged: e2fsck -b Block -B BlockBytes.
struct ExtRepairHint {
  FsKind Kind = FsKind::Ext4;
  uint64_t Start = 0;
  uint64_t Block = 0;  // the copy's block, in blocks of BlockBytes from the file system's start
  uint32_t BlockBytes = 0;
};

struct BootRepairs {
  std::vector<mbr::BootRepair> Records;  // by volume, then by sector
  std::vector<ExtRepairHint> Ext;
};

using SectorRead = std::function<bool(uint64_t lba, SectorBuffer& sector)>;

// The volumes are the plan's entries and the logical partitions of its extended entry.
BootRepairs FindBootRepairs(const SearchOutcome& outcome, const RecoveryPlan& plan, const SectorRead& read);

// exFAT's boot checksum over the 11 sectors of a boot region (bytes 106, 107
// and 112 of its first sector, the volume flags and the share in use, left out).
uint32_t ExfatBootChecksum(std::span<const SectorBuffer, 11> sectors);

}  // namespace dos
