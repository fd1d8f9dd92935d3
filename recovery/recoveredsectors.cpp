#include "recovery/recoveredsectors.h"

#include <algorithm>
#include <climits>

#include "mbr/partitiontypes.h"

namespace dos {

namespace {

// cylinder = (n div S) div H, head = (n div S) mod H, sector = (n mod S) + 1;
// without heads or sectors there is no CHS address: FE FF FF.
void Address(const mbr::DiskGeometry& g, uint64_t n, int32_t& cyl, int32_t& head, int32_t& sec) {
  if (g.Heads == 0 || g.SectorsPerTrack == 0) {
    cyl = mbr::kChsCylinderLimit;
    head = 254;
    sec = 63;
    return;
  }
  cyl = static_cast<int32_t>(std::min<uint64_t>((n / g.SectorsPerTrack) / g.Heads, INT32_MAX));
  head = static_cast<int32_t>((n / g.SectorsPerTrack) % g.Heads);
  sec = static_cast<int32_t>(n % g.SectorsPerTrack + 1);
}

// An entry over the absolute sectors [first, first + sectors), whose LBA
// field counts from `base` (0 in sector 0; the EBR or the extended
// partition's start in a chain).
mbr::EntryBytes Entry(const mbr::DiskGeometry& g, uint8_t type, bool active, uint64_t first, uint64_t sectors,
                      uint64_t base) {
  mbr::PartitionRow row;
  row.Active = active;
  row.PartType = type;
  Address(g, first, row.StartCyl, row.StartHead, row.StartSector);
  Address(g, first + (sectors == 0 ? 0 : sectors - 1), row.EndCyl, row.EndHead, row.EndSector);
  return mbr::EncodeRow(row, static_cast<int64_t>(first - base), static_cast<int64_t>(sectors));
}

// The entry as the disk has it where it says the same as the one built (type
// and LBAs; its CHS bytes and flag may be another tool's): an intact chain
// comes back byte for byte.
mbr::EntryBytes Kept(const mbr::EntryBytes& built, const std::optional<mbr::EntryBytes>& onDisk) {
  if (!onDisk) return built;
  const mbr::PartitionEntry a = mbr::PartitionEntry::FromBytes(built);
  const mbr::PartitionEntry b = mbr::PartitionEntry::FromBytes(*onDisk);
  const bool sameType = a.PartType == b.PartType || (mbr::IsExtendedType(a.PartType) && mbr::IsExtendedType(b.PartType));
  const bool same = sameType && a.StartLba == b.StartLba && a.SectorCount == b.SectorCount;
  return same ? *onDisk : built;
}

void Put(SectorBuffer& sector, int number, const mbr::EntryBytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(mbr::TableEntryOffset(number)));
}

}  // namespace

SectorBuffer RecoveredMbr(const RecoveryPlan& plan, const mbr::DiskGeometry& g,
                          std::span<const uint8_t, mbr::kTableOffset> bootArea) {
  SectorBuffer sector{};
  std::copy(bootArea.begin(), bootArea.end(), sector.begin());
  for (const PlannedPartition& p : plan.Partitions) {
    if (p.Entry == 0) continue;
    mbr::EntryBytes bytes = p.PresentBytes.value_or(Entry(g, p.Type, p.Active, p.Start, p.Sectors, 0));
    // The flag as planned: one active entry at most.
    if (p.Active != (bytes[0] == 0x80)) bytes[0] = p.Active ? 0x80 : 0x00;
    Put(sector, p.Entry, bytes);
  }
  mbr::SetBootSignature(sector);
  return sector;
}

std::optional<mbr::ChainFile> RecoveredChain(const RecoveryPlan& plan, const mbr::DiskGeometry& g,
                                             uint32_t diskSignature) {
  const PlannedPartition* extended = plan.Extended();
  if (!extended) return std::nullopt;
  mbr::ChainFile chain;
  chain.DiskSignature = diskSignature;
  chain.ExtendedStart = extended->Start;
  const std::vector<FoundLogical>& logical = extended->Found.Logical;
  for (std::size_t i = 0; i < logical.size(); ++i) {
    const FoundLogical& l = logical[i];
    mbr::ChainLink link{l.Table, {}};
    Put(link.Sector, 1, Kept(Entry(g, l.Type, false, l.Start, l.Sectors, l.Table), l.ListedEntry));
    if (i + 1 < logical.size()) {
      const FoundLogical& next = logical[i + 1];
      const uint64_t reach = uint64_t{next.Start} + next.Sectors - next.Table;
      Put(link.Sector, 2, Kept(Entry(g, 0x05, false, next.Table, reach, chain.ExtendedStart), l.ListedLink));
    }
    mbr::SetBootSignature(link.Sector);
    chain.Records.push_back(link);
  }
  return chain;
}

}  // namespace dos
