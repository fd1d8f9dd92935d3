// The chain of extended boot records (EBRs) behind an extended partition, as
// partitioning tools lay it down: the first EBR at the extended partition's
// first sector; in each EBR entry 1 is a logical partition (relative to that
// EBR) and entry 2 links to the next EBR (relative to the extended
// partition's start). The walk reads through a callback, ends on a loop, on
// a link out of the extended partition and after kMaxChainLinks EBRs, and
// never prints: callers make their own lines of what it found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "mbr/mbrimage.h"

namespace mbr {

using SectorBytes = std::array<uint8_t, kSectorSize>;

// Reads the sector at `lba` into `sector`; false when the read failed.
using ChainSectorReader = std::function<bool(uint64_t lba, SectorBytes& sector)>;

// The most EBRs one chain may hold, far beyond any real disk, so that a
// crafted chain cannot keep a program busy for ever.
inline constexpr std::size_t kMaxChainLinks = 16384;

// A logical partition, numbered as Linux numbers them: 5, 6, ... in chain order.
struct LogicalPartition {
  int Number = 0;
  uint64_t Table = 0;  // the EBR that lists it
  uint64_t Start = 0;  // absolute first sector
  uint64_t Sectors = 0;
  uint8_t Type = 0;
  bool operator==(const LogicalPartition&) const = default;
};

// One EBR of the chain, as read.
struct ChainLink {
  uint64_t Table = 0;
  SectorBytes Sector{};
};

enum class ChainStop {
  End,             // the last EBR has no link
  ReadFailed,      // the EBR at StopAt could not be read
  NoSignature,     // the sector at StopAt lacks 0x55 0xAA: no EBR there
  Loop,            // the link leads back to StopAt, an EBR already walked
  TooLong,         // kMaxChainLinks EBRs walked; the link to StopAt is not followed
  LeavesExtended,  // the link leads to StopAt, outside the extended partition
};

struct WalkedChain {
  std::vector<ChainLink> Links;  // every EBR read, in chain order
  std::vector<LogicalPartition> Logical;
  ChainStop Stop = ChainStop::End;
  uint64_t StopAt = 0;
};

// What one EBR at `table` says, with the extended partition starting at `extendedStart`.
struct EbrContent {
  std::optional<LogicalPartition> Logical;  // entry 1, when its type is not 0 (Number left 0)
  std::optional<uint64_t> Next;             // entry 2, when it is an extended type with a start
};
EbrContent ReadEbr(uint64_t table, uint64_t extendedStart, const SectorBytes& sector);

// Walks the chain of the extended partition [extendedStart, extendedStart + extendedSectors).
WalkedChain WalkEbrChain(const ChainSectorReader& read, uint64_t extendedStart, uint64_t extendedSectors);

// The logical partitions that a list of EBRs (in chain order) defines.
std::vector<LogicalPartition> LogicalPartitionsOf(const std::vector<ChainLink>& links, uint64_t extendedStart);

// The first extended entry of an MBR sector, by number (1 to 4).
std::optional<int> ExtendedEntryNumber(std::span<const uint8_t, kSectorSize> mbrSector);

}  // namespace mbr
