// The search for lost partitions: where partitioning tools put a partition's
// first sector (every track of the geometry, every 1 MiB), and also right
// after each file system found, it tries the recognisers' table and looks for
// extended boot records. A file system found is jumped over, not read, so the
// cost grows with the gaps between partitions, not with the disk; the gaps are
// read in blocks, in order, and the holes of an image file not at all. In what
// it reads it also looks for the copies of ext superblocks, which name where
// their file system begins. Only reads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "recovery/fsrecognition.h"
#include "recovery/sectorwindows.h"
#include "scan/scanner.h"

namespace dos {

// A logical partition of an extended partition's chain.
struct FoundLogical {
  uint32_t Table = 0;  // its extended boot record
  uint32_t Start = 0;  // absolute first sector
  uint32_t Sectors = 0;
  uint8_t Type = 0;               // as the chain lists it
  std::optional<FsKind> Content;  // what its first sectors hold, when recognised
  // The entries of its EBR as they are on the disk (a surviving EBR only):
  // the partition's, and the link to the next EBR when there is one. A
  // recovered chain that agrees with them keeps them byte for byte.
  std::optional<mbr::EntryBytes> ListedEntry;
  std::optional<mbr::EntryBytes> ListedLink;
};

// How an extended partition's chain ended.
enum class ChainEnd { Complete, AlreadyWalked, TooManyTables };

struct FoundPartition {
  uint32_t Start = 0;
  uint64_t Sectors = 0;  // what the file system covers; for an extended partition its chain
  FsKind Kind = FsKind::Fat16;
  bool FromBackup = false;  // the main boot sector is damaged: found through its backup
  // For an ext file system found through a copy of its superblock: where
  // that copy lies (sectors from the first) and the block size, for e2fsck -b.
  uint64_t CopyAt = 0;
  uint32_t BlockBytes = 0;
  // False where the file system records no size (LUKS, bcachefs, ZFS):
  // Sectors then reach up to the next partition found, or the disk's end.
  bool SizeRecorded = true;
  std::vector<FoundLogical> Logical;
  ChainEnd ChainEnded = ChainEnd::Complete;
  uint32_t ChainEndAt = 0;  // the table at which an AlreadyWalked chain ended
};

struct SearchLimits {
  uint16_t Heads = 0;
  uint16_t SectorsPerTrack = 0;
  uint64_t Sectors = 0;  // the disk's size (64 bits): nothing at or beyond it is read
};

// A file system from an older layout: the live partitions found inside it
// were made after it (they lie on 1 MiB where it began on a track, inside
// what it covers), so it is listed, never taken.
struct StaleFileSystem {
  FoundPartition Found;
  std::vector<uint32_t> OverwrittenBy;  // the first sectors of the partitions found inside it
};

// The first read errors are kept by sector; beyond these only counted.
inline constexpr std::size_t kListedReadErrors = 16;

struct SearchOutcome {
  std::vector<FoundPartition> Found;  // by first sector
  std::vector<StaleFileSystem> Stale;  // by first sector
  bool Interrupted = false;
  uint64_t SearchedTo = 0;  // the search looked at everything below this sector
  uint64_t DiskSectors = 0;  // what it could search: the disk, at most the 2^32 sectors an MBR addresses
  uint64_t TotalSectors = 0;  // the disk's whole size, which may be more
  uint64_t Reads = 0;  // reads from the disk (blocks, or sectors where it is read by sector)
  std::vector<uint32_t> ReadErrors;
  uint64_t ReadErrorCount = 0;
};

// Told now and then: the position reached, the disk's size and how many partitions were found.
using SearchProgress = std::function<void(uint64_t position, uint64_t sectors, std::size_t found)>;
// Asked before each position; true ends the search, keeping what was found.
using SearchStop = std::function<bool()>;

// Searches sector 1 up to the disk's end (below 2^32: the LBAs of an MBR).
SearchOutcome SearchLostPartitions(const BlockSource& source, const SearchLimits& limits,
                                   const SearchProgress& progress = {}, const SearchStop& stop = {});
// The same, reading sector by sector.
SearchOutcome SearchLostPartitions(const SectorReader& read, const SearchLimits& limits,
                                   const SearchProgress& progress = {}, const SearchStop& stop = {});

}  // namespace dos
