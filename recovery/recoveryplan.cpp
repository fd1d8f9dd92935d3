#include "recovery/recoveryplan.h"

#include <algorithm>
#include <climits>

namespace dos {

namespace {

constexpr uint64_t kMiBSectors = 2048;
constexpr uint64_t kLbaLimit = uint64_t{1} << 32;

struct Extent {
  uint64_t start, end;
};

uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

mbr::PartitionEntry PresentEntry(const SectorBuffer& sector, int i) {
  return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(sector, i + 1));
}

// The sector after each partition: see PlanRecoveredTable.
std::vector<Extent> Extents(const SearchOutcome& outcome, const mbr::DiskGeometry& g,
                            const std::optional<SectorBuffer>& presentMbr) {
  const std::vector<FoundPartition>& found = outcome.Found;
  const uint64_t cylinder = std::max<uint64_t>(uint64_t{g.Heads} * g.SectorsPerTrack, 1);
  const uint64_t diskEnd = std::min(outcome.DiskSectors, kLbaLimit);
  std::vector<Extent> extents;
  extents.reserve(found.size());
  for (const FoundPartition& f : found) {
    const uint64_t fsEnd = f.Start + f.Sectors;
    uint64_t end = fsEnd;
    // `found` is sorted by start: the first one from fsEnd on is the next partition.
    const auto next = std::lower_bound(found.begin(), found.end(), fsEnd,
                                       [](const FoundPartition& p, uint64_t at) { return p.Start < at; });
    // The boundary the partition's end was likely put on: as its start was.
    const uint64_t rounded = RoundUp(fsEnd, f.Start % kMiBSectors == 0 ? kMiBSectors : cylinder);
    if (f.Kind == FsKind::Extended) {
      // The last one takes the rest of the disk, as partitioning tools make it;
      // one with a partition after it ends with its chain, and so does one
      // whose search was interrupted (what lies behind was not looked at).
      end = next == found.end() && !outcome.Interrupted ? std::max(fsEnd, diskEnd) : fsEnd;
      // An extended entry of the present MBR at that start keeps its own end
      // where it holds the chain and reaches neither the next partition nor
      // past the disk: an intact table comes back as it is.
      if (presentMbr) {
        const uint64_t limit = next != found.end() ? uint64_t{next->Start} : diskEnd;
        for (int e = 0; e < mbr::kEntryCount; ++e) {
          const mbr::PartitionEntry present = PresentEntry(*presentMbr, e);
          const uint64_t presentEnd = uint64_t{present.StartLba} + present.SectorCount;
          if (present.StartLba == f.Start && (present.PartType == 0x05 || present.PartType == 0x0F || present.PartType == 0x85) && presentEnd >= fsEnd &&
              presentEnd <= limit)
            end = presentEnd;
        }
      }
    } else if (next != found.end() && (next->Start <= rounded || next->Start - fsEnd < f.Sectors)) {
      end = next->Start;
    } else {
      end = std::max(fsEnd, std::min(rounded, next != found.end() ? uint64_t{next->Start} : diskEnd));
    }
    extents.push_back(Extent{f.Start, std::min(end, kLbaLimit)});
  }
  return extents;
}

// The set of at most four extents that do not overlap and cover the most
// sectors: weighted interval scheduling with a bound on the count.
std::vector<bool> ChooseConsistentSet(const std::vector<Extent>& extents) {
  constexpr int kMax = mbr::kEntryCount;
  const std::size_t n = extents.size();
  std::vector<std::size_t> byEnd(n);
  for (std::size_t i = 0; i < n; ++i) byEnd[i] = i;
  std::stable_sort(byEnd.begin(), byEnd.end(),
                   [&](std::size_t a, std::size_t b) { return extents[a].end < extents[b].end; });
  // before[i]: how many of the first extents (by end) end at or before extent i starts
  std::vector<std::size_t> before(n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t start = extents[byEnd[i]].start;
    before[i] = static_cast<std::size_t>(
        std::upper_bound(byEnd.begin(), byEnd.begin() + static_cast<std::ptrdiff_t>(i), start,
                         [&](uint64_t at, std::size_t j) { return at < extents[j].end; }) -
        byEnd.begin());
  }
  // best[i][k]: the most sectors from the first i extents (by end) in k entries
  std::vector<std::array<uint64_t, kMax + 1>> best(n + 1);
  best[0].fill(0);
  for (std::size_t i = 0; i < n; ++i) {
    const Extent& e = extents[byEnd[i]];
    best[i + 1][0] = 0;
    for (int k = 1; k <= kMax; ++k) {
      const uint64_t with = best[before[i]][static_cast<std::size_t>(k - 1)] + (e.end - e.start);
      best[i + 1][static_cast<std::size_t>(k)] = std::max(best[i][static_cast<std::size_t>(k)], with);
    }
  }
  std::vector<bool> taken(n, false);
  std::size_t i = n;
  int k = kMax;
  while (i > 0 && k > 0) {
    const auto ku = static_cast<std::size_t>(k);
    if (best[i][ku] == best[i - 1][ku]) {
      --i;
      continue;
    }
    taken[byEnd[i - 1]] = true;
    i = before[i - 1];
    --k;
  }
  return taken;
}


}  // namespace

int RecoveryPlan::Entries() const {
  return static_cast<int>(std::count_if(Partitions.begin(), Partitions.end(),
                                        [](const PlannedPartition& p) { return p.Entry != 0; }));
}

uint8_t RecoveredType(FsKind kind, uint64_t start, uint64_t sectors, const mbr::DiskGeometry& g) {
  // A partition that passes cylinder 1023 takes the types that say "by LBA".
  const uint64_t chsEnd = uint64_t{mbr::kChsCylinderLimit + 1} * g.Heads * g.SectorsPerTrack;
  const bool beyondChs = start + sectors > chsEnd;
  switch (kind) {
    case FsKind::Fat12: return 0x01;
    case FsKind::Fat16: return beyondChs ? 0x0E : 0x06;
    case FsKind::Fat32: return 0x0C;
    case FsKind::Ntfs: return 0x07;
    case FsKind::Ext2:
    case FsKind::Ext3:
    case FsKind::Ext4: return 0x83;
    case FsKind::Swap: return 0x82;
    case FsKind::Extended: return beyondChs ? 0x0F : 0x05;
  }
  return 0;
}

RecoveryPlan PlanRecoveredTable(const SearchOutcome& outcome, const mbr::DiskGeometry& geometry,
                                const std::optional<SectorBuffer>& presentMbr) {
  const std::vector<Extent> extents = Extents(outcome, geometry, presentMbr);
  const std::vector<bool> taken = ChooseConsistentSet(extents);
  RecoveryPlan plan;
  bool activeGiven = false;
  int entry = 0;
  for (std::size_t i = 0; i < extents.size(); ++i) {
    PlannedPartition p;
    p.Found = outcome.Found[i];
    p.Start = static_cast<uint32_t>(extents[i].start);
    p.Sectors = static_cast<uint32_t>(extents[i].end - extents[i].start);
    p.Type = RecoveredType(p.Found.Kind, p.Start, p.Sectors, geometry);
    if (presentMbr) {
      for (int e = 0; e < mbr::kEntryCount; ++e) {
        const mbr::PartitionEntry present = PresentEntry(*presentMbr, e);
        if (present.StartLba != p.Start || present.SectorCount == 0) continue;
        if (present.SectorCount == p.Sectors) p.InMbr = true;
        if (present.BootIndicator == 0x80) p.Active = true;
      }
    }
    if (taken[i]) {
      p.Entry = ++entry;
      // One active entry at most, never on a type that may not be.
      p.Active = p.Active && !activeGiven && !mbr::IsNoActiveType(p.Type);
      activeGiven = activeGiven || p.Active;
    } else {
      p.Active = false;
      p.Why = PlannedPartition::Left::NoEntryLeft;
      for (std::size_t j = 0; j < extents.size(); ++j) {
        if (taken[j] && extents[j].start < extents[i].end && extents[i].start < extents[j].end) {
          p.Why = PlannedPartition::Left::Overlaps;
          p.OverlapsStart = static_cast<uint32_t>(extents[j].start);
          break;
        }
      }
    }
    plan.Partitions.push_back(p);
  }
  return plan;
}

SectorBuffer RecoveredMbr(const RecoveryPlan& plan, const mbr::DiskGeometry& g,
                          std::span<const uint8_t, mbr::kTableOffset> bootArea) {
  SectorBuffer sector{};
  std::copy(bootArea.begin(), bootArea.end(), sector.begin());
  // cylinder = (n div S) div H, head = (n div S) mod H, sector = (n mod S) + 1;
  // without heads or sectors there is no CHS address: FE FF FF.
  auto address = [&](uint32_t n, int32_t& cyl, int32_t& head, int32_t& sec) {
    if (g.Heads == 0 || g.SectorsPerTrack == 0) {
      cyl = mbr::kChsCylinderLimit;
      head = 254;
      sec = 63;
      return;
    }
    cyl = static_cast<int32_t>(std::min<uint32_t>((n / g.SectorsPerTrack) / g.Heads, INT32_MAX));
    head = static_cast<int32_t>((n / g.SectorsPerTrack) % g.Heads);
    sec = static_cast<int32_t>(n % g.SectorsPerTrack + 1);
  };
  for (const PlannedPartition& p : plan.Partitions) {
    if (p.Entry == 0) continue;
    mbr::PartitionRow row;
    row.Active = p.Active;
    row.PartType = p.Type;
    address(p.Start, row.StartCyl, row.StartHead, row.StartSector);
    address(p.Start + p.Sectors - 1, row.EndCyl, row.EndHead, row.EndSector);
    const mbr::EntryBytes bytes = mbr::EncodeRow(row, p.Start, p.Sectors);
    std::copy(bytes.begin(), bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(mbr::TableEntryOffset(p.Entry)));
  }
  mbr::SetBootSignature(sector);
  return sector;
}

}  // namespace dos
