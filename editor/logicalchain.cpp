/*
 * Edits the chain of extended boot records held in memory, where entry 1 of each record describes
 * a logical partition counted from that record's own sector and entry 2 links to the next record,
 * counted from the start of the extended partition. Callers see entry 1 with its first sector
 * counted from sector 0, and the conversion happens here in both directions. To add a partition,
 * LogicalGap gives the spacing, NewLogicalPlace finds the room and AddLogical stores the record
 * and relinks. RemoveLogical and SetLogicalEntry leave the links alone, so RelinkChain has to
 * follow them.
 */
#include "editor/logicalchain.h"

#include <algorithm>
#include <limits>

#include "mbr/partitiontypes.h"

namespace {

constexpr uint64_t kMibSectors = 2048;
constexpr uint8_t kLinkType = 0x05;

mbr::PartitionEntry EntryAt(const mbr::ChainLink& link, int number) {
  return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(link.Sector, number));
}

void PutEntry(mbr::ChainLink& link, int number, const mbr::EntryBytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), link.Sector.begin() + static_cast<std::ptrdiff_t>(mbr::TableEntryOffset(number)));
}

uint64_t LogicalEnd(const mbr::ChainLink& link) {  // one past its last sector; its EBR alone without one
  if (!HoldsLogical(link)) return link.Table + 1;
  const mbr::PartitionEntry e = EntryAt(link, 1);
  // The maximum keeps the EBR's own sector counted even when the entry has zero start and count.
  return std::max(link.Table + 1, link.Table + e.StartLba + e.SectorCount);
}

// Works for steps that are no power of two, as a track is: 100 with step 63 gives 126.
uint64_t AlignUp(uint64_t v, uint64_t step) { return step == 0 ? v : (v + step - 1) / step * step; }

}  // namespace

// The CHS addresses come from the absolute start, while the LBA start is taken relative to
// lbaBase, so lbaBase must not exceed start.
mbr::EntryBytes EntryOfExtent(uint64_t start, uint64_t count, uint8_t type, bool active, const PanelGeometry& geometry,
                              uint64_t lbaBase) {
  mbr::PartitionRow row;
  row.Active = active;
  row.PartType = type;
  if (const auto x = SectorsToChs(static_cast<int64_t>(start), static_cast<int64_t>(count), geometry)) {
    // The address fields hold 32 bits; anything beyond is beyond CHS anyway.
    auto field = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max())); };
    row.StartCyl = field(x->Start.Cyl);
    row.StartHead = field(x->Start.Head);
    row.StartSector = field(x->Start.Sector);
    row.EndCyl = field(x->End.Cyl);
    row.EndHead = field(x->End.Head);
    row.EndSector = field(x->End.Sector);
    return mbr::EncodeRow(row, static_cast<int64_t>(start - lbaBase), static_cast<int64_t>(count));
  }
  mbr::EntryBytes bytes = mbr::EncodeRow(row, static_cast<int64_t>(start - lbaBase), static_cast<int64_t>(count));
  // Bytes 1 to 3 and 5 to 7 are the two CHS addresses; the active flag in byte 0 and the type in
  // byte 4 stay.
  for (int i : {1, 2, 3, 5, 6, 7}) bytes[static_cast<std::size_t>(i)] = 0;
  return bytes;
}

bool HoldsLogical(const mbr::ChainLink& link) { return EntryAt(link, 1).PartType != 0; }

mbr::EntryBytes AbsoluteLogicalEntry(const mbr::ChainLink& link) {
  if (!HoldsLogical(link)) return {};
  mbr::PartitionEntry e = EntryAt(link, 1);
  e.StartLba = static_cast<uint32_t>(link.Table + e.StartLba);
  return e.ToBytes();
}

std::vector<std::size_t> LogicalRecords(const mbr::ChainFile& chain) {
  std::vector<std::size_t> records;
  for (std::size_t i = 0; i < chain.Records.size(); ++i)
    if (HoldsLogical(chain.Records[i])) records.push_back(i);
  return records;
}

bool SetLogicalEntry(mbr::ChainFile& chain, std::size_t record, const mbr::EntryBytes& absolute) {
  mbr::ChainLink& link = chain.Records.at(record);
  mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(absolute);
  // Rejecting a start at or before the EBR also keeps the unsigned subtraction below from
  // wrapping. An all-zero entry is refused here too.
  if (e.StartLba <= link.Table) return false;
  e.StartLba = static_cast<uint32_t>(e.StartLba - link.Table);
  PutEntry(link, 1, e.ToBytes());
  return true;
}

uint64_t LogicalGap(const std::vector<mbr::EntryBytes>& starts, const mbr::DiskGeometry& geometry) {
  // Empty entries have no say, so a table without partitions counts as MiB-aligned.
  const bool mib = std::all_of(starts.begin(), starts.end(), [](const mbr::EntryBytes& b) {
    const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(b);
    return e.PartType == 0 || e.SectorCount == 0 || e.StartLba % kMibSectors == 0;
  });
  return mib || geometry.SectorsPerTrack == 0 ? kMibSectors : geometry.SectorsPerTrack;
}

std::optional<LogicalPlace> NewLogicalPlace(const mbr::ChainFile& chain, uint64_t extendedSectors, uint64_t gap) {
  const uint64_t first = chain.ExtendedStart, end = chain.ExtendedStart + extendedSectors;
  const bool headFree = !chain.Records.empty() && !HoldsLogical(chain.Records.front()) &&
                        chain.Records.front().Table == first;
  // What the chain takes: each EBR up to its partition's end.
  std::vector<std::pair<uint64_t, uint64_t>> taken;  // [from, to)
  for (std::size_t i = 0; i < chain.Records.size(); ++i) {
    // The empty first EBR is left out so that the room it heads is offered as a whole.
    if (i == 0 && headFree) continue;
    const mbr::ChainLink& link = chain.Records[i];
    taken.emplace_back(link.Table, LogicalEnd(link));
    if (HoldsLogical(link)) {
      // A partition listed before its EBR (never laid down so, but possible) takes its own sectors.
      const mbr::EntryBytes abs = AbsoluteLogicalEntry(link);
      const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(abs);
      taken.emplace_back(e.StartLba, uint64_t{e.StartLba} + e.SectorCount);
    }
  }
  std::sort(taken.begin(), taken.end());
  std::optional<LogicalPlace> best;
  uint64_t next = first;
  auto consider = [&](uint64_t stop) {  // the room [next, stop)
    if (stop <= next) return;
    LogicalPlace p;
    // The first EBR must sit exactly at the extended partition's start, so only the partition is
    // aligned. With first 2048, gap 2048 and end 12048, it starts at 4096 and gets 7952 sectors.
    if (next == first && (headFree || chain.Records.empty())) {
      p.Table = first;
      p.Start = AlignUp(first + 1, gap);
    } else {
      // Elsewhere the EBR itself is aligned: with next 12048 and gap 2048 it lands on 12288 and
      // its partition on 14336.
      p.Table = AlignUp(next, gap);
      p.Start = p.Table + gap;
    }
    if (p.Start >= stop) return;
    p.Sectors = stop - p.Start;
    // Of two equally large rooms the lower one wins.
    if (!best || p.Sectors > best->Sectors) best = p;
  };
  for (const auto& [from, to] : taken) {
    consider(std::min(from, end));
    // Ranges can overlap or nest, so the free room's start must not move backwards.
    next = std::max(next, to);
  }
  consider(end);
  return best;
}

std::size_t AddLogical(mbr::ChainFile& chain, const LogicalPlace& place, uint8_t type, const PanelGeometry& geometry) {
  std::size_t index = chain.Records.size();
  if (!chain.Records.empty() && chain.Records.front().Table == place.Table && !HoldsLogical(chain.Records.front())) {
    index = 0;
  } else {
    mbr::ChainLink link;
    link.Table = place.Table;
    mbr::SetBootSignature(link.Sector);
    chain.Records.push_back(link);
  }
  // Must precede RelinkChain, which reads entry 1 of a record to size the link to it.
  PutEntry(chain.Records[index], 1, EntryOfExtent(place.Start, place.Sectors, type, false, geometry, place.Table));
  RelinkChain(chain, geometry);
  return index;
}

void RemoveLogical(mbr::ChainFile& chain, std::size_t record) {
  if (record >= chain.Records.size()) return;
  if (record == 0) {
    mbr::ChainLink& head = chain.Records.front();
    if (chain.Records.size() > 1) {
      // The next partition, its first sector now counted from the first EBR.
      mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(AbsoluteLogicalEntry(chain.Records[1]));
      if (e.PartType != 0) e.StartLba = static_cast<uint32_t>(e.StartLba - head.Table);
      PutEntry(head, 1, e.PartType != 0 ? e.ToBytes() : mbr::EntryBytes{});
      // The link can be copied unchanged, since links count from the extended partition's start in
      // every EBR.
      PutEntry(head, 2, mbr::SectorEntry(chain.Records[1].Sector, 2));
      chain.Records.erase(chain.Records.begin() + 1);
    } else {
      PutEntry(head, 1, mbr::EntryBytes{});
    }
  } else {
    chain.Records.erase(chain.Records.begin() + static_cast<std::ptrdiff_t>(record));
  }
}

void RelinkChain(mbr::ChainFile& chain, const PanelGeometry& geometry) {
  for (std::size_t i = 0; i < chain.Records.size(); ++i) {
    mbr::ChainLink& link = chain.Records[i];
    if (i + 1 == chain.Records.size()) {
      PutEntry(link, 2, mbr::EntryBytes{});
      continue;
    }
    const mbr::ChainLink& next = chain.Records[i + 1];
    const uint64_t sectors = LogicalEnd(next) - next.Table;
    const mbr::PartitionEntry now = EntryAt(link, 2);
    // Any extended type is accepted here, so a matching link of another such type is not rewritten
    // to 0x05.
    if (mbr::IsExtendedType(now.PartType) && chain.ExtendedStart + now.StartLba == next.Table &&
        now.SectorCount == sectors)
      continue;
    PutEntry(link, 2, EntryOfExtent(next.Table, sectors, kLinkType, false, geometry, chain.ExtendedStart));
  }
}

std::optional<uint64_t> EbrPlaceFor(uint64_t start, uint64_t lowest, uint64_t gap, bool first) {
  if (first) return start > lowest ? std::optional(lowest) : std::nullopt;
  // The comparison keeps start - gap from wrapping. With gap 2048 and lowest 11000, start 20480
  // gives 18432, while start 12000 gives 11000.
  const uint64_t table = start >= gap ? std::max(lowest, start - gap) : lowest;
  return table < start ? std::optional(table) : std::nullopt;
}
