// The search for lost partitions: where partitioning tools put a partition's
// first sector (every track of the geometry, every 1 MiB), and also right
// after each file system found, it looks for boot sectors, superblocks and
// extended boot records. A file system found is jumped over, not read, so the
// cost grows with the gaps between partitions, not with the disk. Only reads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "recovery/fsrecognition.h"
#include "scan/scanner.h"

namespace dos {

// A logical partition of an extended partition's chain.
struct FoundLogical {
  uint32_t Table = 0;  // its extended boot record
  uint32_t Start = 0;  // absolute first sector
  uint32_t Sectors = 0;
  uint8_t Type = 0;               // as the chain lists it
  std::optional<FsKind> Content;  // what its first sectors hold, when recognised
};

// How an extended partition's chain ended.
enum class ChainEnd { Complete, AlreadyWalked, TooManyTables };

struct FoundPartition {
  uint32_t Start = 0;
  uint64_t Sectors = 0;  // what the file system covers; for an extended partition its chain
  FsKind Kind = FsKind::Fat16;
  bool FromBackup = false;  // the main boot sector is damaged: found through its backup
  std::vector<FoundLogical> Logical;
  ChainEnd ChainEnded = ChainEnd::Complete;
  uint32_t ChainEndAt = 0;  // the table at which an AlreadyWalked chain ended
};

struct SearchLimits {
  uint16_t Heads = 0;
  uint16_t SectorsPerTrack = 0;
  uint64_t Sectors = 0;  // the disk's size: nothing at or beyond it is read
};

// The first read errors are kept by sector; beyond these only counted.
inline constexpr std::size_t kListedReadErrors = 16;

struct SearchOutcome {
  std::vector<FoundPartition> Found;  // by first sector
  bool Interrupted = false;
  uint64_t SearchedTo = 0;  // the search looked at everything below this sector
  uint64_t DiskSectors = 0;
  uint64_t Reads = 0;
  std::vector<uint32_t> ReadErrors;
  uint64_t ReadErrorCount = 0;
};

// Told now and then: the position reached, the disk's size and how many partitions were found.
using SearchProgress = std::function<void(uint64_t position, uint64_t sectors, std::size_t found)>;
// Asked before each position; true ends the search, keeping what was found.
using SearchStop = std::function<bool()>;

// Searches sector 1 up to the disk's end (below 2^32: the LBAs of an MBR).
SearchOutcome SearchLostPartitions(const SectorReader& read, const SearchLimits& limits,
                                   const SearchProgress& progress = {}, const SearchStop& stop = {});

}  // namespace dos
