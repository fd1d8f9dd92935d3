// From what the search found to a partition table: each partition's extent,
// the consistent set of at most four primary entries that covers the most
// sectors, their types and active flag, and the recovered MBR sector.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"
#include "recovery/recoverysearch.h"

namespace dos {

struct PlannedPartition {
  FoundPartition Found;  // what the search found there
  uint32_t Start = 0;
  uint32_t Sectors = 0;  // the partition, which may reach beyond its file system
  uint8_t Type = 0;
  bool InMbr = false;   // the present MBR has an entry of this start and size
  bool Active = false;  // the present MBR marks an entry of this start active
  int Entry = 0;        // 1 to 4 when taken into the table, else 0
  enum class Left { Taken, Overlaps, NoEntryLeft } Why = Left::Taken;
  uint32_t OverlapsStart = 0;  // for Overlaps: the taken partition in its way
};

struct RecoveryPlan {
  std::vector<PlannedPartition> Partitions;  // by first sector, taken or not
  int Entries() const;
};

// Extents: a file system may be smaller than its partition (mkfs rounds
// down, a partition grew). A partition reaches up to the next partition found
// when the space between is smaller than its file system; otherwise, and for
// the last one, to the next cylinder or 1 MiB boundary, as it started on one
// or the other (a large space between is free space). An extended partition
// spans its chain; the last partition found, it reaches the disk's end (below
// 2^32) unless the search was interrupted. `presentMbr` is the MBR as read
// (nullopt when it could not be read).
RecoveryPlan PlanRecoveredTable(const SearchOutcome& outcome, const mbr::DiskGeometry& geometry,
                                const std::optional<SectorBuffer>& presentMbr);

// The partition type for what was recognised: FAT12 $01, FAT16 $06, or $0E
// when it passes cylinder 1023; FAT32 $0C;
// NTFS $07; ext2/3/4 $83; swap $82; extended $05, or $0F past cylinder 1023.
uint8_t RecoveredType(FsKind kind, uint64_t start, uint64_t sectors, const mbr::DiskGeometry& geometry);

// The recovered MBR: bytes 0 to 445 (boot code, disk signature) from
// `bootArea`, the taken entries in the order of their start, the signature.
// The CHS addresses follow the image codec's rules.
SectorBuffer RecoveredMbr(const RecoveryPlan& plan, const mbr::DiskGeometry& geometry,
                          std::span<const uint8_t, mbr::kTableOffset> bootArea);

}  // namespace dos
