#include "recovery/recoverysearch.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace dos {

namespace {

// Partitioning tools align to 1 MiB today: 2048 sectors of 512 bytes.
constexpr uint64_t kMiBSectors = 2048;
// LBAs of an MBR entry are 32 bits wide.
constexpr uint64_t kLbaLimit = uint64_t{1} << 32;
// A cylinder of 255 heads and 63 sectors, the geometry partitioning tools
// took for every disk before they aligned to 1 MiB.
constexpr uint64_t kCylinder255 = 255 * 63;
// The sector before a place and the 15 from it: the NTFS backup of a
// partition ending there, and the marks of the partition's first 7 KiB.
constexpr uint32_t kHeadSectors = 16;

// An ext file system seen through a copy of its superblock.
struct CopyFound {
  uint64_t Start;
  FsFound Found;
  uint64_t Offset;  // of the copy from Start
  uint32_t BlockBytes;
};

class Search {
 public:
  Search(const BlockSource& source, const SearchLimits& limits)
      : track_(std::max<uint64_t>(limits.SectorsPerTrack, 1)),
        cylinder_(track_ * std::max<uint64_t>(limits.Heads, 1)),
        end_(std::min(limits.Sectors, kLbaLimit)),
        deepest_(DeepestRecognisedSector()),
        disk_(
            source, end_, [this](uint64_t lba) { ReadError(lba); },
            [this](uint64_t first, uint32_t count, const uint8_t* bytes) { LookForCopies(first, count, bytes); }) {
    outcome_.DiskSectors = end_;
    outcome_.TotalSectors = limits.Sectors;
    disk_.SetPlacesAhead([this](uint64_t from) { return NextBoundary(from); });
  }

  SearchOutcome Run(const SearchProgress& progress, const SearchStop& stop) {
    uint64_t cursor = 1;            // everything below is searched or covered
    std::optional<uint64_t> exact;  // the sector right after a file system found
    while (true) {
      const uint64_t p = exact ? *exact : NextBoundary(cursor);
      const bool justAfter = exact.has_value();
      exact.reset();
      if (p >= end_) break;
      // A place whose every sector a recogniser looks at lies in a hole holds nothing.
      const uint64_t data = disk_.NextData(p - 1);
      if (data > p + deepest_) {
        cursor = data - deepest_;
        continue;
      }
      if (stop && stop()) {
        outcome_.Interrupted = true;
        outcome_.SearchedTo = p;
        return Finish();
      }
      if (progress) progress(p, end_, outcome_.Found.size());
      std::optional<FoundPartition> found = Examine(p, Likely(p) || justAfter);
      if (copy_ && copy_->Start < gapStart_) copy_.reset();
      if (copy_) {
        // A file system whose first sectors are lost, told by a copy read on the way.
        const CopyFound copy = *copy_;
        copy_.reset();
        if (auto f = Partition(copy.Start, copy.Found, true)) {
          f->CopyAt = copy.Offset;
          f->BlockBytes = copy.BlockBytes;
          if (found && found->Start < copy.Start + copy.Found.Sectors) found.reset();  // inside it
          Take(*f);
          cursor = f->Start + f->Sectors;
          exact = cursor;
          if (!found) continue;
        }
      }
      if (found && IsStale(*found)) {
        cursor = p + 1;
        continue;
      }
      if (found) {
        Take(*found);
        // What records no size is searched through: it ends where the next partition begins.
        cursor = p + found->Sectors;
        if (found->SizeRecorded) exact = cursor;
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
  // The next place at or after `from` where a partition may begin: a
  // cylinder (of the BIOS's geometry or of 255 x 63, which partitioning tools
  // assumed), the track after one, 1 MiB, and every track up to the cylinder
  // after the last file system found (a partition begins on the track after
  // the one before it ends).
  uint64_t NextBoundary(uint64_t from) const {
    auto up = [from](uint64_t unit) { return (from + unit - 1) / unit * unit; };
    uint64_t next = up(kMiBSectors);
    if (from < tracksUntil_) next = std::min(next, up(track_));
    for (const uint64_t cylinder : {cylinder_, kCylinder255}) {
      const uint64_t start = from / cylinder * cylinder;
      next = std::min(next, start + track_ >= from ? start + track_ : up(cylinder));
      if (start == from) return from;
    }
    return next;
  }

  // Those places but for the tracks between: there the file systems whose
  // mark lies deeper in (ext, swap, btrfs, a FAT32 backup ...) are looked
  // for, and a partition ending just before is asked for its NTFS backup.
  bool Likely(uint64_t p) const {
    if (p % kMiBSectors == 0) return true;
    for (const uint64_t cylinder : {cylinder_, kCylinder255}) {
      const uint64_t inCylinder = p % cylinder;
      if (inCylinder == 0 || inCylinder == track_) return true;
    }
    return false;
  }

  // After a partition that ends at `end`: every track up to the cylinder after it.
  void TracksAfter(uint64_t end) {
    auto up = [end](uint64_t unit) { return (end + unit - 1) / unit * unit; };
    tracksUntil_ = std::max(up(cylinder_), up(kCylinder255)) + track_;
  }

  // Each unreadable sector counts once, however often it is asked for.
  void ReadError(uint64_t lba) {
    if (!toldErrors_.insert(lba).second) return;
    ++outcome_.ReadErrorCount;
    if (outcome_.ReadErrors.size() < kListedReadErrors) outcome_.ReadErrors.push_back(static_cast<uint32_t>(lba));
  }

  // Every sector read outside a walk of a chain is asked whether it is the
  // copy of an ext superblock whose file system begins where nothing was
  // found yet. Sector 2 of such a file system is its primary, so the copy
  // only counts where the primary was not recognised.
  void LookForCopies(uint64_t first, uint32_t count, const uint8_t* bytes) {
    if (walking_) return;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* s = bytes + std::size_t{i} * kSectorBytes;
      if (s[56] != 0x53 || s[57] != 0xEF) continue;  // the magic 0xEF53
      SectorBuffer sector;
      std::copy_n(s, kSectorBytes, sector.begin());
      const auto copy = RecogniseExtSuperblockCopy(sector);
      if (!copy || copy->Offset > first + i) continue;
      const uint64_t start = first + i - copy->Offset;
      if (copy_ && copy_->Start < gapStart_) copy_.reset();
      if (start < std::max<uint64_t>(gapStart_, 1) || (copy_ && copy_->Start <= start)) continue;
      copy_ = CopyFound{start, copy->Found, copy->Offset, copy->BlockBytes};
    }
  }

  bool Fits(uint64_t start, uint64_t sectors) const { return sectors != 0 && start + sectors <= end_; }

  std::optional<FoundPartition> Partition(uint64_t start, const FsFound& fs, bool fromBackup) const {
    if (!Fits(start, fs.Sectors)) return std::nullopt;
    FoundPartition f;
    f.Start = static_cast<uint32_t>(start);
    f.Sectors = fs.Sectors;
    f.Kind = fs.Kind;
    f.FromBackup = fromBackup;
    f.SizeRecorded = fs.SizeRecorded;
    return f;
  }

  // Adds a partition found; one found before it that records no size ends here.
  void Take(const FoundPartition& f) {
    CloseOpenEnded(f.Start);
    outcome_.Found.push_back(f);
    gapStart_ = std::max<uint64_t>(gapStart_, f.Start + f.Sectors);
    TracksAfter(f.Start + f.Sectors);
    if (!f.SizeRecorded) openEnded_ = outcome_.Found.size() - 1;
  }

  void CloseOpenEnded(uint64_t at) {
    if (!openEnded_) return;
    FoundPartition& open = outcome_.Found[*openEnded_];
    if (at > open.Start + open.Sectors) open.Sectors = at - open.Start;
    openEnded_.reset();
  }

  // The `count` sectors from `first`, or an empty span when one cannot be read.
  std::span<const uint8_t> Sectors(uint64_t first, uint32_t count) { return disk_.Sectors(first, count); }

  // What the recognisers' table finds at `start`: `deep` also tries the rows
  // whose marks lie beyond the first sector, and the backups; `chain` walks
  // the chain behind an extended boot record.
  std::optional<FoundPartition> Recognise(uint64_t start, bool deep, bool chain) {
    for (const FsRecogniser& row : Recognisers()) {
      if (row.First != 0 && !deep) continue;
      const std::span<const uint8_t> bytes = Sectors(start + row.First, row.Count);
      if (bytes.empty()) continue;
      if (!row.Test) {
        if (!chain) continue;
        SectorBuffer table;
        std::copy_n(bytes.begin(), kSectorBytes, table.begin());
        if (!LooksLikeExtendedBootRecord(table)) continue;
        if (auto extended = WalkChain(start, table)) return extended;
        continue;
      }
      if (const auto found = row.Test(bytes)) return Partition(start, *found, false);
    }
    if (!deep) return std::nullopt;
    for (const FsRecogniser& row : Recognisers()) {
      if (!row.BackupTest) continue;
      const std::span<const uint8_t> bytes = Sectors(start + row.BackupFirst, row.Count);
      if (bytes.empty()) continue;
      if (const auto found = row.BackupTest(bytes)) return Partition(start, *found, true);
    }
    return std::nullopt;
  }

  // `likely`: a place where a partition often begins (see Likely), or the
  // sector right after a file system found.
  std::optional<FoundPartition> Examine(uint64_t p, bool likely) {
    // One read for the sector before and the first 8 KiB, where most marks lie.
    if (likely) disk_.Sectors(p - 1, std::min<uint64_t>(kHeadSectors, end_ - (p - 1)));
    if (likely) BackupBefore(p);
    return Recognise(p, likely, true);
  }

  // A file system found on a track, not on 1 MiB, with another one on the
  // first 1 MiB boundary inside it, is from the layout before: partitions
  // were put on tracks before they were put on 1 MiB, and nothing of the new
  // layout would lie inside a live file system of the old. The one inside is
  // searched on as usual; the older one is listed as stale.
  bool IsStale(const FoundPartition& f) {
    if (f.Kind == FsKind::Extended || f.FromBackup || f.Start % kMiBSectors == 0) return false;
    const uint64_t boundary = (f.Start / kMiBSectors + 1) * kMiBSectors;
    if (boundary >= f.Start + f.Sectors || boundary >= end_) return false;
    const auto inside = Recognise(boundary, true, true);
    if (!inside || inside->FromBackup) return false;
    outcome_.Stale.push_back(StaleFileSystem{f, {}});
    return true;
  }

  // An NTFS whose main boot sector is damaged, told by the backup in its last
  // sector (`end` - 1), which must lie in the gap now searched.
  void BackupBefore(uint64_t end) {
    const uint64_t last = end - 1;
    if (last < gapStart_ || last == 0) return;
    SectorBuffer sector{};
    if (!disk_.Read(last, sector)) return;
    const auto backup = RecogniseBootSector(sector);
    if (!backup || backup->Kind != FsKind::Ntfs || backup->Sectors > end) return;
    const uint64_t start = end - backup->Sectors;
    if (start < 1) return;
    // The main boot sector may be whole after all (on a position never searched).
    SectorBuffer main{};
    const bool mainWhole = disk_.Read(start, main) && RecogniseBootSector(main).has_value() &&
                           RecogniseBootSector(main)->Kind == FsKind::Ntfs;
    if (auto f = Partition(start, *backup, !mainWhole)) {
      Take(*f);
      gapStart_ = end;
    }
  }

  // The chain of logical partitions behind an extended boot record at `p`,
  // walked by the scanner's loop-safe walk; nullopt when it lists no partition.
  std::optional<FoundPartition> WalkChain(uint64_t p, const SectorBuffer& table) {
    walking_ = true;
    ScanReport silent([](const std::string&) {});
    PartitionScanner scanner(silent, [this](uint32_t lba, SectorBuffer& b) { return disk_.Read(lba, b); });
    FoundPartition f;
    f.Start = static_cast<uint32_t>(p);
    f.Kind = FsKind::Extended;
    uint64_t reach = p + 1;
    bool beyond = false;
    std::map<uint32_t, mbr::EntryBytes> links;  // by the EBR that holds them
    scanner.SetChainObserver([&](const ChainEvent& e) {
      switch (e.Kind) {
        case ChainEvent::What::Table:
          reach = std::max<uint64_t>(reach, uint64_t{e.Table} + 1);
          break;
        case ChainEvent::What::Entry: {
          if (e.Link) {
            links.emplace(e.Table, e.Entry.ToBytes());
            break;
          }
          const uint64_t partitionEnd = uint64_t{e.At} + e.Entry.SectorCount;
          if (e.At < p || partitionEnd > end_) beyond = true;
          reach = std::max(reach, partitionEnd);
          FoundLogical logical;
          logical.Table = e.Table;
          logical.Start = e.At;
          logical.Sectors = e.Entry.SectorCount;
          logical.Type = e.Entry.PartType;
          logical.ListedEntry = e.Entry.ToBytes();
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
    if (f.Logical.empty() || beyond || reach > end_) {
      walking_ = false;
      return std::nullopt;
    }
    // What each logical partition holds, by the same table (no chain inside a logical one).
    for (FoundLogical& logical : f.Logical) {
      if (const auto link = links.find(logical.Table); link != links.end()) logical.ListedLink = link->second;
      if (const auto content = Recognise(logical.Start, true, false)) logical.Content = content->Kind;
    }
    walking_ = false;
    f.Sectors = reach - p;
    return f;
  }

  SearchOutcome Finish() {
    outcome_.Reads = disk_.Reads();
    CloseOpenEnded(outcome_.Interrupted ? outcome_.SearchedTo : end_);
    // Found in the order of their start but for an NTFS told by its backup.
    const auto byStart = [](const FoundPartition& a, const FoundPartition& b) { return a.Start < b.Start; };
    if (!std::is_sorted(outcome_.Found.begin(), outcome_.Found.end(), byStart))
      std::stable_sort(outcome_.Found.begin(), outcome_.Found.end(), byStart);
    // A file system told only by its backup or a copy, with a partition found
    // by its own first sectors inside what it would cover, is an older one
    // whose start was overwritten.
    std::vector<FoundPartition> kept;
    kept.reserve(outcome_.Found.size());
    for (std::size_t i = 0; i < outcome_.Found.size(); ++i) {
      const FoundPartition& f = outcome_.Found[i];
      const uint64_t end = uint64_t{f.Start} + f.Sectors;
      bool overwritten = false;
      for (std::size_t j = i + 1; f.FromBackup && !overwritten && j < outcome_.Found.size() && outcome_.Found[j].Start < end; ++j)
        overwritten = overwritten || !outcome_.Found[j].FromBackup;
      if (overwritten) {
        outcome_.Stale.push_back(StaleFileSystem{f, {}});
      } else {
        kept.push_back(f);
      }
    }
    outcome_.Found = std::move(kept);
    std::stable_sort(outcome_.Stale.begin(), outcome_.Stale.end(),
                     [](const StaleFileSystem& a, const StaleFileSystem& b) { return a.Found.Start < b.Found.Start; });
    // Each stale file system names the partitions found inside what it covers.
    for (StaleFileSystem& stale : outcome_.Stale) {
      const uint64_t end = uint64_t{stale.Found.Start} + stale.Found.Sectors;
      auto at = std::upper_bound(outcome_.Found.begin(), outcome_.Found.end(), stale.Found.Start,
                                 [](uint64_t start, const FoundPartition& f) { return start < f.Start; });
      for (; at != outcome_.Found.end() && at->Start < end; ++at) stale.OverwrittenBy.push_back(at->Start);
    }
    return std::move(outcome_);
  }

  uint64_t track_;
  uint64_t cylinder_;
  uint64_t end_;
  uint32_t deepest_;
  SearchOutcome outcome_;
  SectorWindows disk_;
  uint64_t gapStart_ = 1;  // the first sector after the last partition found
  uint64_t tracksUntil_ = 0;  // every track below this sector is a place to look
  std::optional<std::size_t> openEnded_;  // a partition found that records no size
  std::optional<CopyFound> copy_;
  bool walking_ = false;
  std::unordered_set<uint64_t> toldErrors_;
};

}  // namespace

SearchOutcome SearchLostPartitions(const BlockSource& source, const SearchLimits& limits,
                                   const SearchProgress& progress, const SearchStop& stop) {
  Search search(source, limits);
  SearchOutcome outcome = search.Run(progress, stop);
  return outcome;
}

SearchOutcome SearchLostPartitions(const SectorReader& read, const SearchLimits& limits,
                                   const SearchProgress& progress, const SearchStop& stop) {
  BlockSource source;
  source.Read = [&read](uint64_t lba, uint32_t count, uint8_t* out) {
    SectorBuffer sector;
    for (uint32_t i = 0; i < count; ++i) {
      if (lba + i >= kLbaLimit || !read(static_cast<uint32_t>(lba + i), sector)) return false;
      std::copy(sector.begin(), sector.end(), out + std::size_t{i} * kSectorBytes);
    }
    return true;
  };
  return SearchLostPartitions(source, limits, progress, stop);
}

}  // namespace dos
