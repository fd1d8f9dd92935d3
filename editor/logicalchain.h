// The chain of extended boot records as orvane edits it: the logical
// partitions of a chain file as entries of the table (their first sector
// counted from sector 0 of the disk), a logical partition written back, added
// in the free room of the extended partition or removed, and the links of the
// chain made to follow. The first EBR always stays at the extended
// partition's first sector. No Qt and no I/O here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/chsextent.h"
#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"

// The entry of an extent: its CHS addresses from the sectors with the panel's
// rules (an end beyond cylinder 1023 is the disk's last cylinder; what CHS
// cannot hold is FE FF FF), its LBA fields counted from lbaBase. Without
// heads or sectors per track the CHS bytes stay zero.
mbr::EntryBytes EntryOfExtent(uint64_t start, uint64_t count, uint8_t type, bool active, const PanelGeometry& geometry,
                              uint64_t lbaBase = 0);

// Entry 1 of an EBR with its first sector counted from sector 0 of the disk
// (as the table shows a logical partition); all zero for an EBR without one.
mbr::EntryBytes AbsoluteLogicalEntry(const mbr::ChainLink& link);
// Whether an EBR lists a logical partition (entry 1 with a type and sectors).
bool HoldsLogical(const mbr::ChainLink& link);
// The records that list a logical partition, in chain order: partition 5 is
// the first of them.
std::vector<std::size_t> LogicalRecords(const mbr::ChainFile& chain);

// Writes a logical partition's entry, given with its first sector counted
// from sector 0, into its EBR. False (nothing changes) when it would not
// start after its EBR.
bool SetLogicalEntry(mbr::ChainFile& chain, std::size_t record, const mbr::EntryBytes& absolute);

// The room between a logical partition's EBR and the partition: 1 MiB where
// every partition of the table starts on a MiB, else one track.
uint64_t LogicalGap(const std::vector<mbr::EntryBytes>& starts, const mbr::DiskGeometry& geometry);

// Where a new logical partition goes: its EBR, its first sector and count.
struct LogicalPlace {
  uint64_t Table = 0;
  uint64_t Start = 0;
  uint64_t Sectors = 0;
  bool operator==(const LogicalPlace&) const = default;
};
// The largest free room of the extended partition [extendedStart,
// extendedStart + extendedSectors) that no EBR and no logical partition
// takes, the partition `gap` sectors after its EBR on a multiple of `gap`;
// nullopt when no room holds one.
std::optional<LogicalPlace> NewLogicalPlace(const mbr::ChainFile& chain, uint64_t extendedSectors, uint64_t gap);

// Adds the logical partition at its place behind the last one in the chain
// (an empty first EBR takes it itself), so that no partition is renumbered;
// gives the index of its record.
std::size_t AddLogical(mbr::ChainFile& chain, const LogicalPlace& place, uint8_t type, const PanelGeometry& geometry);

// Removes the logical partition of a record. The first EBR stays where it is
// and takes over the next one's partition; without one it is left empty.
void RemoveLogical(mbr::ChainFile& chain, std::size_t record);

// Makes entry 2 of every EBR link to the next one (type 0x05, from its EBR to
// its partition's end, counted from the extended partition's start) and that
// of the last one empty. A link that already says so keeps its bytes.
void RelinkChain(mbr::ChainFile& chain, const PanelGeometry& geometry);

// The EBR of a logical partition that a script gives (start, sectors): the
// first at the extended partition's start, each other `gap` sectors before
// its partition or right after the one before; nullopt when there is no room
// for it before its partition.
std::optional<uint64_t> EbrPlaceFor(uint64_t start, uint64_t lowest, uint64_t gap, bool first);
