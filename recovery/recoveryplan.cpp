#include "recovery/recoveryplan.h"

#include <algorithm>
#include <array>

#include "mbr/ebrchain.h"
#include "mbr/partitiontypes.h"

namespace dos {

namespace {

constexpr uint64_t kMiBSectors = 2048;
constexpr uint64_t kLbaLimit = uint64_t{1} << 32;
// One of the four entries is the extended one.
constexpr std::size_t kPrimariesBesideChain = mbr::kEntryCount - 1;

mbr::PartitionEntry PresentEntry(const SectorBuffer& sector, int i) {
  return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(sector, i + 1));
}

// A partition the table may hold: a file system found, or a logical
// partition that a surviving extended boot record lists.
struct Candidate {
  std::size_t find = 0;                // in SearchOutcome::Found
  std::optional<std::size_t> logical;  // in that find's Logical, when an EBR lists it
  uint64_t start = 0;
  uint64_t fsEnd = 0;  // the end of its file system, or of the listed partition
  uint64_t ebr = 0;    // its extended boot record: the listed one, or the place found for it
  uint64_t end = 0;    // its extent
  bool inChain = false;
  PlannedPartition::SizeFrom size = PlannedPartition::SizeFrom::FileSystem;
  PlannedPartition::Left why = PlannedPartition::Left::Taken;
  uint64_t overlaps = 0;

  // The first sector it needs: a listed partition's EBR comes before it.
  uint64_t Need() const { return logical ? ebr : start; }
  uint64_t Begin() const { return inChain ? ebr : start; }
  uint64_t Weight() const { return fsEnd - start; }
};

// Where an extended boot record for a partition at `start` can go, from
// `freeFrom` on: one alignment unit before it (1 MiB when it starts on one,
// else a track), as partitioning tools place it, else the last track start
// before it. Never sector 0.
std::optional<uint64_t> EbrPlace(uint64_t freeFrom, uint64_t start, uint64_t track) {
  const uint64_t units[] = {start % kMiBSectors == 0 ? kMiBSectors : track, track};
  for (const uint64_t unit : units) {
    if (start <= unit) continue;
    const uint64_t place = (start - 1) / unit * unit;
    if (place >= freeFrom && place >= 1) return place;
  }
  return std::nullopt;
}

// The candidates by first needed sector; a file system found again at the
// start of a listed logical partition is that partition, not a second one.
std::vector<Candidate> Candidates(const SearchOutcome& outcome) {
  std::vector<Candidate> all;
  for (std::size_t i = 0; i < outcome.Found.size(); ++i) {
    const FoundPartition& f = outcome.Found[i];
    if (f.Kind != FsKind::Extended) {
      all.push_back(Candidate{i, std::nullopt, f.Start, std::min<uint64_t>(f.Start + f.Sectors, kLbaLimit)});
      continue;
    }
    for (std::size_t j = 0; j < f.Logical.size(); ++j) {
      const FoundLogical& l = f.Logical[j];
      Candidate c{i, j, l.Start, std::min<uint64_t>(uint64_t{l.Start} + l.Sectors, kLbaLimit)};
      c.ebr = l.Table;
      all.push_back(c);
    }
  }
  // Listed ones first at an equal start: they are the ones kept. (The finds
  // come by start: without chains there is nothing to sort.)
  const auto byStart = [](const Candidate& a, const Candidate& b) {
    return a.start != b.start ? a.start < b.start : a.logical.has_value() > b.logical.has_value();
  };
  if (!std::is_sorted(all.begin(), all.end(), byStart)) std::stable_sort(all.begin(), all.end(), byStart);
  const auto sameStart = [](const Candidate& a, const Candidate& b) { return a.start == b.start; };
  all.erase(std::unique(all.begin(), all.end(), sameStart), all.end());
  const auto byNeed = [](const Candidate& a, const Candidate& b) { return a.Need() < b.Need(); };
  if (!std::is_sorted(all.begin(), all.end(), byNeed)) std::stable_sort(all.begin(), all.end(), byNeed);
  return all;
}

// The most weight from intervals that do not overlap: weighted interval
// scheduling, n log n.
std::vector<bool> ChooseConsistentSet(const std::vector<std::pair<uint64_t, uint64_t>>& intervals,
                                      const std::vector<uint64_t>& weight) {
  const std::size_t n = intervals.size();
  std::vector<std::size_t> byEnd(n);
  for (std::size_t i = 0; i < n; ++i) byEnd[i] = i;
  std::stable_sort(byEnd.begin(), byEnd.end(),
                   [&](std::size_t a, std::size_t b) { return intervals[a].second < intervals[b].second; });
  // best[i]: the most weight from the first i intervals (by end); before[i]:
  // how many of them end at or before interval i starts
  std::vector<uint64_t> best(n + 1, 0);
  std::vector<std::size_t> before(n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t start = intervals[byEnd[i]].first;
    before[i] = static_cast<std::size_t>(
        std::upper_bound(byEnd.begin(), byEnd.begin() + static_cast<std::ptrdiff_t>(i), start,
                         [&](uint64_t at, std::size_t j) { return at < intervals[j].second; }) -
        byEnd.begin());
    best[i + 1] = std::max(best[i], best[before[i]] + weight[byEnd[i]]);
  }
  std::vector<bool> taken(n, false);
  for (std::size_t i = n; i > 0;) {
    if (best[i] == best[i - 1]) {
      --i;
      continue;
    }
    taken[byEnd[i - 1]] = true;
    i = before[i - 1];
  }
  return taken;
}

// The `count` largest weights, the first ones where they are equal.
std::vector<bool> Largest(const std::vector<uint64_t>& weight, std::size_t count) {
  std::vector<bool> taken(weight.size(), count >= weight.size());
  if (count >= weight.size()) return taken;
  std::vector<std::size_t> order(weight.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto larger = [&](std::size_t a, std::size_t b) {
    return weight[a] != weight[b] ? weight[a] > weight[b] : a < b;
  };
  std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(), larger);
  for (std::size_t i = 0; i < count; ++i) taken[order[i]] = true;
  return taken;
}

class Planner {
 public:
  Planner(const SearchOutcome& outcome, const mbr::DiskGeometry& g, const std::optional<SectorBuffer>& presentMbr)
      : outcome_(outcome),
        g_(g),
        present_(presentMbr),
        track_(std::max<uint64_t>(g.SectorsPerTrack, 1)),
        cylinder_(track_ * std::max<uint64_t>(g.Heads, 1)),
        diskEnd_(std::min(outcome.DiskSectors, kLbaLimit)),
        presentExtended_(PresentExtended()) {}

  RecoveryPlan Plan() {
    std::vector<Candidate> all = Candidates(outcome_);
    std::vector<Candidate> kept = ResolveOverlaps(all);
    LayChain(kept);
    Extents(kept);
    return Assemble(kept);
  }

 private:
  // Finds that overlap: those covering the most file system sectors stay;
  // each other one names a kept one in its way.
  std::vector<Candidate> ResolveOverlaps(std::vector<Candidate>& all) {
    // Finds side by side, as on every disk that is not damaged: all stay.
    bool overlap = false;
    for (std::size_t i = 1; i < all.size() && !overlap; ++i) overlap = all[i].Need() < all[i - 1].fsEnd;
    if (!overlap) return std::move(all);
    std::vector<std::pair<uint64_t, uint64_t>> intervals;
    std::vector<uint64_t> weight;
    for (const Candidate& c : all) {
      intervals.emplace_back(c.Need(), c.fsEnd);
      weight.push_back(c.Weight());
    }
    const std::vector<bool> taken = ChooseConsistentSet(intervals, weight);
    std::vector<Candidate> kept;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (taken[i]) kept.push_back(all[i]);
    // The kept ones do not overlap: by first sector they are also by end.
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (taken[i]) continue;
      Candidate c = all[i];
      const auto in = std::upper_bound(kept.begin(), kept.end(), c.Need(),
                                       [](uint64_t at, const Candidate& k) { return at < k.fsEnd; });
      if (in != kept.end() && in->Need() < c.fsEnd) {
        c.why = PlannedPartition::Left::Overlaps;
        c.overlaps = in->start;
      } else {
        c.why = PlannedPartition::Left::NoEntryLeft;
      }
      left_.push_back(c);
    }
    return kept;
  }

  // The place of an EBR before kept[k], after the one before it; the first
  // partition inside the present MBR's extended partition has its EBR at
  // that partition's start.
  std::optional<uint64_t> PlaceBefore(const std::vector<Candidate>& kept, std::size_t k) const {
    if (kept[k].logical) return kept[k].ebr;
    const uint64_t freeFrom = k == 0 ? 1 : kept[k - 1].fsEnd;
    if (InPresentExtended(kept[k]) && (k == 0 || kept[k - 1].start < presentExtended_->first) &&
        presentExtended_->first >= freeFrom)
      return presentExtended_->first;
    return EbrPlace(freeFrom, kept[k].start, track_);
  }

  // The present MBR's extended partition, when it has one on this disk.
  std::optional<std::pair<uint64_t, uint64_t>> PresentExtended() const {
    if (!present_) return std::nullopt;
    for (int e = 0; e < mbr::kEntryCount; ++e) {
      const mbr::PartitionEntry entry = PresentEntry(*present_, e);
      const uint64_t end = uint64_t{entry.StartLba} + entry.SectorCount;
      if (mbr::IsExtendedType(entry.PartType) && entry.StartLba != 0 && entry.SectorCount != 0 && end <= diskEnd_)
        return std::pair<uint64_t, uint64_t>{entry.StartLba, end};
    }
    return std::nullopt;
  }

  bool InPresentExtended(const Candidate& c) const {
    return presentExtended_ && c.start > presentExtended_->first && c.fsEnd <= presentExtended_->second;
  }

  // A primary entry of the present MBR starts there: it stays primary.
  bool PresentPrimary(const Candidate& c) const {
    if (!present_) return false;
    for (int e = 0; e < mbr::kEntryCount; ++e) {
      const mbr::PartitionEntry entry = PresentEntry(*present_, e);
      if (entry.PartType != 0 && !mbr::IsExtendedType(entry.PartType) && entry.StartLba == c.start) return true;
    }
    return false;
  }

  bool Joinable(const std::vector<Candidate>& kept, std::size_t k) const {
    return !PresentPrimary(kept[k]) && PlaceBefore(kept, k).has_value();
  }

  // Which of the kept ones become the chain: first_ to last_ (exclusive).
  void LayChain(std::vector<Candidate>& kept) {
    const auto listed = [](const Candidate& c) { return c.logical.has_value(); };
    const auto firstListed = std::find_if(kept.begin(), kept.end(), listed);
    if (firstListed != kept.end()) {
      // The surviving records' partitions stay together; one found between
      // them without room for its record cannot be in the chain.
      const uint64_t from = firstListed->Need();
      const uint64_t to = std::find_if(kept.rbegin(), kept.rend(), listed)->start;
      std::vector<Candidate> chainable;
      for (std::size_t k = 0; k < kept.size(); ++k) {
        const bool between = kept[k].start > from && kept[k].start < to && !kept[k].logical;
        if (between && !EbrPlace(chainable.empty() ? 1 : chainable.back().fsEnd, kept[k].start, track_)) {
          kept[k].why = PlannedPartition::Left::NoRoomForEbr;
          left_.push_back(kept[k]);
          continue;
        }
        chainable.push_back(kept[k]);
      }
      kept = std::move(chainable);
      first_ = static_cast<std::size_t>(std::find_if(kept.begin(), kept.end(), listed) - kept.begin());
      last_ = static_cast<std::size_t>(kept.rend() - std::find_if(kept.rbegin(), kept.rend(), listed));
    } else if (presentExtended_) {
      // No record survived, but the present MBR says where the chain was.
      for (std::size_t k = 0; k < kept.size() && !HasChain(); ++k) {
        if (InPresentExtended(kept[k]) && Joinable(kept, k)) {
          first_ = k;
          last_ = k + 1;
        }
      }
    } else if (kept.size() > static_cast<std::size_t>(mbr::kEntryCount)) {
      // No record survived: the longest run after the first partition in
      // which each has room for one.
      std::size_t runStart = 1;
      for (std::size_t k = 1; k <= kept.size(); ++k) {
        if (k < kept.size() && Joinable(kept, k)) continue;
        if (k - runStart > last_ - first_) {
          first_ = runStart;
          last_ = k;
        }
        runStart = k + 1;
      }
      if (last_ - first_ < 2) first_ = last_ = 0;  // one logical partition would only cost the entry it saves
    }
    if (HasChain()) {
      // The partitions inside the present MBR's extended partition are its logical ones.
      while (last_ < kept.size() && InPresentExtended(kept[last_]) && Joinable(kept, last_)) ++last_;
      while (first_ > 0 && InPresentExtended(kept[first_ - 1]) && Joinable(kept, first_ - 1)) --first_;
      // More partitions than the entries beside the chain hold: the next
      // ones with room for a record join it, after it first, then before it
      // (the first partition of the disk stays primary).
      while (kept.size() - (last_ - first_) > kPrimariesBesideChain && last_ - first_ < mbr::kMaxChainLinks) {
        if (last_ < kept.size() && Joinable(kept, last_)) {
          ++last_;
        } else if (first_ > 1 && Joinable(kept, first_ - 1)) {
          --first_;
        } else {
          break;
        }
      }
    }
    last_ = std::min(last_, first_ + mbr::kMaxChainLinks);
    for (std::size_t k = first_; k < last_; ++k) {
      kept[k].inChain = true;
      kept[k].ebr = *PlaceBefore(kept, k);
    }
  }

  bool HasChain() const { return last_ > first_; }

  // Each one's end: see PlanRecoveredTable.
  void Extents(std::vector<Candidate>& kept) const {
    using SizeFrom = PlannedPartition::SizeFrom;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      Candidate& c = kept[k];
      c.end = c.fsEnd;
      if (c.logical) continue;
      const bool last = k + 1 == kept.size();
      const uint64_t limit = last ? diskEnd_ : kept[k + 1].Begin();
      if (!outcome_.Found[c.find].SizeRecorded) {
        // Its end is not known: up to what comes next, but not into what was never searched.
        if (last && outcome_.Interrupted) continue;
        c.end = std::max(c.fsEnd, limit);
        c.size = last ? SizeFrom::DiskEnd : SizeFrom::NextPartition;
      } else if (const std::optional<uint64_t> entryEnd = TableEnd(c, limit); entryEnd && *entryEnd > c.fsEnd) {
        c.end = *entryEnd;
        c.size = SizeFrom::Table;
      }
      c.end = std::min(c.end, kLbaLimit);
    }
  }

  // The end of the present MBR's primary entry that starts where `c` does,
  // holds all of its file system and ends by `limit`.
  std::optional<uint64_t> TableEnd(const Candidate& c, uint64_t limit) const {
    if (!present_ || c.inChain) return std::nullopt;
    for (int e = 0; e < mbr::kEntryCount; ++e) {
      const mbr::PartitionEntry entry = PresentEntry(*present_, e);
      if (entry.PartType == 0 || mbr::IsExtendedType(entry.PartType) || entry.StartLba != c.start) continue;
      const uint64_t end = uint64_t{entry.StartLba} + entry.SectorCount;
      if (end >= c.fsEnd && end <= limit) return end;
    }
    return std::nullopt;
  }

  // The extended entry's extent.
  std::pair<uint64_t, uint64_t> ExtendedExtent(const std::vector<Candidate>& kept) const {
    const uint64_t start = kept[first_].ebr;
    const uint64_t chainEnd = kept[last_ - 1].end;
    // The last one takes the rest of the disk, as partitioning tools make it;
    // one with a partition after it ends with its chain, and so does one
    // whose search was interrupted (what lies behind was not looked at).
    const bool last = last_ == kept.size();
    uint64_t end = last && !outcome_.Interrupted ? std::max(chainEnd, diskEnd_) : chainEnd;
    // An extended entry of the present MBR at that start keeps its own end
    // where it holds the chain and reaches neither the next partition nor
    // past the disk: an intact table comes back as it is.
    if (present_) {
      const uint64_t limit = last ? diskEnd_ : kept[last_].Begin();
      for (int e = 0; e < mbr::kEntryCount; ++e) {
        const mbr::PartitionEntry entry = PresentEntry(*present_, e);
        const uint64_t presentEnd = uint64_t{entry.StartLba} + entry.SectorCount;
        if (entry.StartLba == start && mbr::IsExtendedType(entry.PartType) && presentEnd >= chainEnd &&
            presentEnd <= limit)
          end = presentEnd;
      }
    }
    return {start, std::min(end, kLbaLimit)};
  }

  PlannedPartition Described(const Candidate& c, uint64_t start, uint64_t end) const {
    PlannedPartition p;
    if (!c.logical) {
      p.Found = outcome_.Found[c.find];
    } else {
      // One partition of the chain found, not the chain.
      p.Listed = outcome_.Found[c.find].Logical[*c.logical];
      p.Found.Start = p.Listed->Start;
      p.Found.Sectors = p.Listed->Sectors;
      p.Found.Kind = p.Listed->Content.value_or(FsKind::Extended);
    }
    p.Start = static_cast<uint32_t>(start);
    p.Sectors = static_cast<uint32_t>(end - start);
    p.Type = p.Listed ? p.Listed->Type : RecoveredType(p.Found.Kind, p.Start, p.Sectors, g_);
    p.Size = c.size;
    return p;
  }

  // The entry's flags from the present MBR; an entry of the same start and
  // size is kept as it is, its type included.
  void MarkPresent(PlannedPartition& p) const {
    if (!present_) return;
    for (int e = 0; e < mbr::kEntryCount; ++e) {
      const mbr::PartitionEntry entry = PresentEntry(*present_, e);
      if (entry.StartLba != p.Start || entry.SectorCount == 0 || entry.PartType == 0) continue;
      if (entry.BootIndicator == 0x80) p.Active = true;
      if (entry.SectorCount != p.Sectors || p.InMbr) continue;
      const bool extended = p.Found.Kind == FsKind::Extended && !p.Listed;
      if (extended != mbr::IsExtendedType(entry.PartType)) continue;
      p.InMbr = true;
      p.Type = entry.PartType;
      p.PresentBytes = mbr::SectorEntry(*present_, e + 1);
      p.PresentNumber = e + 1;
    }
  }

  // The extended entry: the chain's partitions in Found.Logical. A chain
  // found whole keeps what the search said of it.
  PlannedPartition ExtendedEntry(const std::vector<Candidate>& kept) const {
    const auto [start, end] = ExtendedExtent(kept);
    PlannedPartition p;
    const std::size_t firstFind = kept[first_].find;
    const bool oneChain = std::all_of(kept.begin() + static_cast<std::ptrdiff_t>(first_),
                                      kept.begin() + static_cast<std::ptrdiff_t>(last_), [&](const Candidate& c) {
                                        return c.logical && c.find == firstFind;
                                      });
    if (oneChain) p.Found = outcome_.Found[firstFind];
    p.Found.Kind = FsKind::Extended;
    p.Found.Start = static_cast<uint32_t>(start);
    p.Found.Sectors = kept[last_ - 1].end - start;
    p.Found.Logical.clear();
    for (std::size_t k = first_; k < last_; ++k) {
      const Candidate& c = kept[k];
      const FoundPartition& f = outcome_.Found[c.find];
      FoundLogical l;
      if (c.logical) {
        l = f.Logical[*c.logical];
      } else {
        l.Content = f.Kind;
        l.Type = RecoveredType(f.Kind, c.start, c.end - c.start, g_);
      }
      l.Table = static_cast<uint32_t>(c.ebr);
      l.Start = static_cast<uint32_t>(c.start);
      l.Sectors = static_cast<uint32_t>(c.end - c.start);
      p.Found.Logical.push_back(l);
      // A chain that ended early is still told of.
      if (!oneChain && c.logical && f.ChainEnded != ChainEnd::Complete && p.Found.ChainEnded == ChainEnd::Complete) {
        p.Found.ChainEnded = f.ChainEnded;
        p.Found.ChainEndAt = f.ChainEndAt;
      }
    }
    p.Start = static_cast<uint32_t>(start);
    p.Sectors = static_cast<uint32_t>(end - start);
    p.Type = RecoveredType(FsKind::Extended, start, end - start, g_);
    return p;
  }

  RecoveryPlan Assemble(const std::vector<Candidate>& kept) const {
    // The entries' candidates: the partitions beside the chain and the chain.
    std::vector<PlannedPartition> top;
    std::vector<std::vector<std::size_t>> finds;  // the finds each one holds
    std::size_t chainAt = 0;                      // the extended entry among them
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (HasChain() && k == first_) {
        chainAt = top.size();
        top.push_back(ExtendedEntry(kept));
        finds.emplace_back();
        for (std::size_t j = first_; j < last_; ++j) finds.back().push_back(kept[j].find);
        k = last_ - 1;
        continue;
      }
      top.push_back(Described(kept[k], kept[k].start, kept[k].end));
      MarkPresent(top.back());
      finds.push_back({kept[k].find});
    }
    // They do not overlap: the entries go to those that cover the most sectors.
    std::vector<uint64_t> weight;
    weight.reserve(top.size());
    for (const PlannedPartition& p : top) weight.push_back(p.Sectors);
    const std::vector<bool> taken = Largest(weight, mbr::kEntryCount);

    RecoveryPlan plan;
    plan.Partitions.reserve(top.size() + left_.size());
    std::vector<bool> found(outcome_.Found.size(), false), inTable(outcome_.Found.size(), false);
    bool activeGiven = false;
    int entry = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
      PlannedPartition& p = top[i];
      for (const std::size_t f : finds[i]) found[f] = true;
      if (taken[i]) {
        if (HasChain() && i == chainAt) MarkPresent(p);
        p.Entry = ++entry;
        // One active entry at most, on the partition the present MBR marks, whatever its type.
        p.Active = p.Active && !activeGiven;
        activeGiven = activeGiven || p.Active;
        for (const std::size_t f : finds[i]) inTable[f] = true;
      } else {
        p.Active = false;
        p.Why = PlannedPartition::Left::NoEntryLeft;
      }
      plan.Partitions.push_back(std::move(p));
    }
    KeepPresentNumbers(plan);
    // Those left out before are put among the others by their start.
    std::vector<Candidate> left = left_;
    std::stable_sort(left.begin(), left.end(),
                     [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
    std::vector<PlannedPartition> entries = std::move(plan.Partitions);
    plan.Partitions.clear();
    auto next = entries.begin();
    for (const Candidate& c : left) {
      found[c.find] = true;
      for (; next != entries.end() && next->Start <= c.start; ++next) plan.Partitions.push_back(std::move(*next));
      PlannedPartition p = Described(c, c.start, c.fsEnd);
      p.Why = c.why;
      p.OverlapsStart = static_cast<uint32_t>(c.overlaps);
      plan.Partitions.push_back(std::move(p));
    }
    for (; next != entries.end(); ++next) plan.Partitions.push_back(std::move(*next));
    plan.FoundCount = static_cast<std::size_t>(std::count(found.begin(), found.end(), true));
    plan.TakenCount = static_cast<std::size_t>(std::count(inTable.begin(), inTable.end(), true));
    return plan;
  }

  // Where every entry is one of the present MBR's, each keeps its number there.
  static void KeepPresentNumbers(RecoveryPlan& plan) {
    std::array<bool, mbr::kEntryCount + 1> used{};
    for (const PlannedPartition& p : plan.Partitions) {
      if (p.Entry == 0) continue;
      if (p.PresentNumber == 0 || used[static_cast<std::size_t>(p.PresentNumber)]) return;
      used[static_cast<std::size_t>(p.PresentNumber)] = true;
    }
    for (PlannedPartition& p : plan.Partitions)
      if (p.Entry != 0) p.Entry = p.PresentNumber;
  }

  const SearchOutcome& outcome_;
  const mbr::DiskGeometry& g_;
  const std::optional<SectorBuffer>& present_;
  uint64_t track_;
  uint64_t cylinder_;
  uint64_t diskEnd_;
  std::optional<std::pair<uint64_t, uint64_t>> presentExtended_;  // its first sector and its end
  std::size_t first_ = 0, last_ = 0;  // the chain among the kept candidates
  std::vector<Candidate> left_;       // those not taken before the entries are chosen
};

}  // namespace

int RecoveryPlan::Entries() const {
  return static_cast<int>(std::count_if(Partitions.begin(), Partitions.end(),
                                        [](const PlannedPartition& p) { return p.Entry != 0; }));
}

const PlannedPartition* RecoveryPlan::Extended() const {
  for (const PlannedPartition& p : Partitions)
    if (p.Entry != 0 && p.Found.Kind == FsKind::Extended && !p.Listed) return &p;
  return nullptr;
}

uint8_t RecoveredType(FsKind kind, uint64_t start, uint64_t sectors, const mbr::DiskGeometry& g) {
  // A partition that passes cylinder 1023 takes the types that say "by LBA".
  const uint64_t chsEnd = uint64_t{mbr::kChsCylinderLimit + 1} * g.Heads * g.SectorsPerTrack;
  const bool beyondChs = start + sectors > chsEnd;
  const FsRecogniser& row = RecogniserOf(kind);
  return beyondChs ? row.TypeBeyond : row.Type;
}

RecoveryPlan PlanRecoveredTable(const SearchOutcome& outcome, const mbr::DiskGeometry& geometry,
                                const std::optional<SectorBuffer>& presentMbr) {
  return Planner(outcome, geometry, presentMbr).Plan();
}

}  // namespace dos
