#include "recovery/recoverysearch.h"

#include <algorithm>

namespace dos {

namespace {

// Partitioning tools align to 1 MiB today: 2048 sectors of 512 bytes.
constexpr uint64_t kMiBSectors = 2048;
// LBAs of an MBR entry are 32 bits wide.
constexpr uint64_t kLbaLimit = uint64_t{1} << 32;

class Search {
 public:
  Search(const SectorReader& read, const SearchLimits& limits)
      : read_(read),
        track_(std::max<uint64_t>(limits.SectorsPerTrack, 1)),
        cylinder_(track_ * std::max<uint64_t>(limits.Heads, 1)),
        end_(std::min(limits.Sectors, kLbaLimit)) {
    outcome_.DiskSectors = end_;
  }

  SearchOutcome Run(const SearchProgress& progress, const SearchStop& stop) {
    uint64_t cursor = 1;                 // everything below is searched or covered
    std::optional<uint64_t> exact;       // the sector right after a file system found
    while (true) {
      const uint64_t p = exact ? *exact : NextBoundary(cursor);
      const bool justAfter = exact.has_value();
      exact.reset();
      if (p >= end_) break;
      if (stop && stop()) {
        outcome_.Interrupted = true;
        outcome_.SearchedTo = p;
        return Finish();
      }
      if (progress) progress(p, end_, outcome_.Found.size());
      if (const auto found = Examine(p, Likely(p) || justAfter)) {
        outcome_.Found.push_back(*found);
        cursor = p + found->Sectors;
        gapStart_ = cursor;
        exact = cursor;
      } else {
        cursor = p + 1;
      }
    }
    // A file system that reaches the disk's last sector ends on no boundary.
    if (end_ > 1) BackupBefore(end_);
    outcome_.SearchedTo = end_;
    return Finish();
  }

 private:
  // The next track start or 1 MiB boundary at or after `from`.
  uint64_t NextBoundary(uint64_t from) const {
    auto up = [from](uint64_t unit) { return (from + unit - 1) / unit * unit; };
    return std::min(up(track_), up(kMiBSectors));
  }

  // Positions where partitions begin by the old rules (a cylinder, or the
  // track after one) or the new (1 MiB): there the file systems whose mark
  // lies deeper in (ext, swap, a FAT32 backup) are looked for, and a
  // partition ending just before is asked for its NTFS backup.
  bool Likely(uint64_t p) const {
    const uint64_t inCylinder = p % cylinder_;
    return inCylinder == 0 || inCylinder == track_ || p % kMiBSectors == 0;
  }

  bool Read(uint64_t lba, SectorBuffer& buffer) {
    if (lba >= end_) return false;
    ++outcome_.Reads;
    if (read_(static_cast<uint32_t>(lba), buffer)) return true;
    ++outcome_.ReadErrorCount;
    if (outcome_.ReadErrors.size() < kListedReadErrors) outcome_.ReadErrors.push_back(static_cast<uint32_t>(lba));
    return false;
  }

  bool Fits(uint64_t start, uint64_t sectors) const { return sectors != 0 && start + sectors <= end_; }

  std::optional<FoundPartition> Partition(uint64_t start, const FsFound& fs, bool fromBackup) const {
    if (!Fits(start, fs.Sectors)) return std::nullopt;
    FoundPartition f;
    f.Start = static_cast<uint32_t>(start);
    f.Sectors = fs.Sectors;
    f.Kind = fs.Kind;
    f.FromBackup = fromBackup;
    return f;
  }

  // `likely`: a place where a partition often begins (see Likely), or the
  // sector right after a file system found.
  std::optional<FoundPartition> Examine(uint64_t p, bool likely) {
    if (likely) BackupBefore(p);
    SectorBuffer sector{};
    if (Read(p, sector)) {
      if (const auto boot = RecogniseBootSector(sector)) return Partition(p, *boot, false);
      if (LooksLikeExtendedBootRecord(sector)) {
        if (auto extended = WalkChain(p, sector)) return extended;
      }
    }
    if (!likely) return std::nullopt;
    if (const auto deep = RecogniseDeeper(p)) return Partition(p, *deep, false);
    SectorBuffer backup{};
    if (Read(p + 6, backup)) {
      if (const auto fat32 = RecogniseFat32Backup(backup)) return Partition(p, *fat32, true);
    }
    return std::nullopt;
  }

  // ext2/3/4 and swap at `start`: their marks lie in sector 2 (and 7 for swap).
  std::optional<FsFound> RecogniseDeeper(uint64_t start) {
    SectorBuffer third{};
    if (!Read(start + 2, third)) return std::nullopt;
    const auto found = RecogniseSuperblockSector(third);
    if (!found || found->Kind != FsKind::Swap) return found;
    SectorBuffer page{};
    if (Read(start + kSwapSignatureSector, page) && HasSwapSignature(page)) return found;
    return std::nullopt;
  }

  // An NTFS whose main boot sector is damaged, told by the backup in its last
  // sector (`end` - 1), which must lie in the gap now searched.
  void BackupBefore(uint64_t end) {
    const uint64_t last = end - 1;
    if (last < gapStart_ || last == 0) return;
    SectorBuffer sector{};
    if (!Read(last, sector)) return;
    const auto backup = RecogniseBootSector(sector);
    if (!backup || backup->Kind != FsKind::Ntfs || backup->Sectors > end) return;
    const uint64_t start = end - backup->Sectors;
    if (start < 1) return;
    // The main boot sector may be whole after all (on a position never searched).
    SectorBuffer main{};
    const bool mainWhole = Read(start, main) && RecogniseBootSector(main).has_value() &&
                           RecogniseBootSector(main)->Kind == FsKind::Ntfs;
    if (auto f = Partition(start, *backup, !mainWhole)) {
      outcome_.Found.push_back(*f);
      gapStart_ = end;
    }
  }

  // The chain of logical partitions behind an extended boot record at `p`,
  // walked by the scanner's loop-safe walk; nullopt when it lists no partition.
  std::optional<FoundPartition> WalkChain(uint64_t p, const SectorBuffer& table) {
    ScanReport silent([](const std::string&) {});
    PartitionScanner scanner(silent, [this](uint32_t lba, SectorBuffer& b) { return Read(lba, b); });
    FoundPartition f;
    f.Start = static_cast<uint32_t>(p);
    f.Kind = FsKind::Extended;
    uint64_t reach = p + 1;
    bool beyond = false;
    scanner.SetChainObserver([&](const ChainEvent& e) {
      switch (e.Kind) {
        case ChainEvent::What::Table:
          reach = std::max<uint64_t>(reach, uint64_t{e.Table} + 1);
          break;
        case ChainEvent::What::Entry: {
          if (e.Link) break;
          const uint64_t partitionEnd = uint64_t{e.At} + e.Entry.SectorCount;
          if (e.At < p || partitionEnd > end_) beyond = true;
          reach = std::max(reach, partitionEnd);
          FoundLogical logical;
          logical.Table = e.Table;
          logical.Start = e.At;
          logical.Sectors = e.Entry.SectorCount;
          logical.Type = e.Entry.PartType;
          if (e.Sector) {
            if (const auto boot = RecogniseBootSector(*e.Sector)) logical.Content = boot->Kind;
          }
          f.Logical.push_back(logical);
          break;
        }
        case ChainEvent::What::AlreadyWalked:
          f.ChainEnded = ChainEnd::AlreadyWalked;
          f.ChainEndAt = e.At;
          break;
        case ChainEvent::What::TooManyTables:
          f.ChainEnded = ChainEnd::TooManyTables;
          break;
      }
    });
    uint32_t sum = 0;
    scanner.WalkLogicalPartitions(0, static_cast<uint32_t>(p), 0, table, sum);
    // A chain that leaves the disk, or starts before its own table, is no partition of it.
    if (f.Logical.empty() || beyond || reach > end_) return std::nullopt;
    // ext and swap keep their marks deeper in than the walk reads.
    for (FoundLogical& logical : f.Logical) {
      if (!logical.Content) {
        if (const auto deep = RecogniseDeeper(logical.Start)) logical.Content = deep->Kind;
      }
    }
    f.Sectors = reach - p;
    return f;
  }

  SearchOutcome Finish() {
    std::stable_sort(outcome_.Found.begin(), outcome_.Found.end(),
                     [](const FoundPartition& a, const FoundPartition& b) { return a.Start < b.Start; });
    return std::move(outcome_);
  }

  const SectorReader& read_;
  uint64_t track_;
  uint64_t cylinder_;
  uint64_t end_;
  uint64_t gapStart_ = 1;  // the first sector after the last partition found
  SearchOutcome outcome_;
};

}  // namespace

SearchOutcome SearchLostPartitions(const SectorReader& read, const SearchLimits& limits,
                                   const SearchProgress& progress, const SearchStop& stop) {
  return Search(read, limits).Run(progress, stop);
}

}  // namespace dos
