// From what the search found to a partition table: each partition's extent,
// which partitions become primary entries and which logical partitions of
// one extended entry (with the place of each one's extended boot record),
// the partitions left out and why, their types and the active flag.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"
#include "recovery/recoverysearch.h"

namespace dos {

struct PlannedPartition {
  // What the search found there. For the extended entry, Found.Logical are
  // the logical partitions of the recovered chain, in chain order (by first
  // sector), each with the sector of its extended boot record as Table.
  FoundPartition Found;
  // A logical partition that a surviving extended boot record lists, when it
  // is not taken (a taken one is among the extended entry's Found.Logical).
  std::optional<FoundLogical> Listed;
  uint32_t Start = 0;
  uint32_t Sectors = 0;  // the partition, which may reach beyond its file system
  uint8_t Type = 0;
  // Where its end came from: its file system's own size, a surviving entry
  // of the table that holds it, or (a volume that records no size) the next
  // partition or the disk's end.
  enum class SizeFrom { FileSystem, Table, NextPartition, DiskEnd } Size = SizeFrom::FileSystem;
  bool InMbr = false;   // the present MBR has an entry of this start and size
  bool Active = false;  // the present MBR marks an entry of this start active
  // The present MBR's entry of this start and size (InMbr), as it is on the
  // disk, and its number there: an intact table comes back byte for byte.
  std::optional<mbr::EntryBytes> PresentBytes;
  int PresentNumber = 0;
  int Entry = 0;        // 1 to 4 when taken into the table, else 0
  enum class Left { Taken, Overlaps, NoEntryLeft, NoRoomForEbr } Why = Left::Taken;
  uint32_t OverlapsStart = 0;  // for Overlaps: the taken partition in its way
};

struct RecoveryPlan {
  // By first sector: the entries, the extended entry (its logical partitions
  // in Found.Logical) and the partitions not taken.
  std::vector<PlannedPartition> Partitions;
  std::size_t FoundCount = 0;  // partitions found (a chain found counts once)
  std::size_t TakenCount = 0;  // of them in the table, as entries or logical partitions
  int Entries() const;
  // The extended entry, when the table has one.
  const PlannedPartition* Extended() const;
};

// Extents: a file system that records its size gets a partition of exactly
// that size, whatever free room follows, unless an entry of the present MBR
// that starts there holds all of it and reaches neither the next partition
// (or the extended boot record before it) nor past the disk: then that
// entry's size. A volume that records no size (LUKS, bcachefs, ZFS) reaches
// up to the next partition, or the disk's end. A logical partition that a
// surviving extended boot record lists keeps the size listed there.
//
// Primary or logical: at most four entries, one of them extended. The
// logical partitions that surviving extended boot records list stay logical;
// where more partitions were found than entries can hold, the partitions next
// to them that have room for an extended boot record before them join them.
// Without a surviving record, an extended entry of the present MBR says
// where the chain was: the partitions inside it with that room become its
// logical partitions (the first one's record at its start), and those its
// primary entries list stay primary. Without either and with more than four
// partitions, the longest run of partitions after the first that each have
// that room becomes the chain; the first partition found stays primary. An extended boot record
// goes one 1 MiB or one track before its partition, as the partition starts,
// else on the last track start before it, always after the partition before.
// The extended entry spans its chain; the last partition found, it reaches
// the disk's end (below 2^32) unless the search was interrupted; an extended
// entry of the present MBR at its start keeps its own end where that holds
// the chain and reaches neither the next partition nor past the disk.
//
// Overlapping finds: those that cover the most sectors together are taken.
// The active flag of the present MBR goes on the entry of the same start,
// whatever its type (one at most). Where every entry agrees with one of the
// present MBR (start and size), each keeps that entry's bytes and number.
// `presentMbr` is the MBR as read (nullopt when it could not be read).
RecoveryPlan PlanRecoveredTable(const SearchOutcome& outcome, const mbr::DiskGeometry& geometry,
                                const std::optional<SectorBuffer>& presentMbr);

// The partition type for what was recognised, as the recognisers' table
// gives it below and beyond cylinder 1023 (FAT16 $06 or $0E, extended $05 or $0F).
uint8_t RecoveredType(FsKind kind, uint64_t start, uint64_t sectors, const mbr::DiskGeometry& geometry);

}  // namespace dos
