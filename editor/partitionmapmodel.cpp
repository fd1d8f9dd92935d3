#include "editor/partitionmapmodel.h"

#include <algorithm>

#include "editor/partitiontypes.h"
#include "mbr/gpttypes.h"
#include "mbr/partitiontypes.h"

PartitionMapModel MapOfTable(const std::array<mbr::EntryBytes, mbr::kEntryCount>& entries,
                             const mbr::DiskGeometry& geometry, const std::vector<mbr::LogicalPartition>& logical) {
  PartitionMapModel m;
  m.SectorBytes = SectorBytesOf(geometry);
  const uint64_t cylinder = static_cast<uint64_t>(geometry.Heads) * geometry.SectorsPerTrack;
  m.DiskEnd = cylinder * geometry.Cylinders;
  uint64_t end = m.DiskEnd;
  for (int k = 1; k <= mbr::kEntryCount; ++k) {
    const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(entries[static_cast<std::size_t>(k - 1)]);
    if (e.PartType == 0 || e.SectorCount == 0) continue;
    const uint64_t first = e.StartLba;
    const uint64_t last = first + e.SectorCount - 1;  // 64 bits: never wraps
    m.Blocks.push_back(MapBlock{k, first, last, e.PartType, {}});
    end = std::max(end, last + 1);
    // As the table check judges it: the header's cylinders are rounded down.
    if (m.DiskEnd > 0 && last >= m.DiskEnd + cylinder) m.PastDiskEnd = true;
  }
  for (const mbr::LogicalPartition& l : logical) {
    if (l.Sectors == 0) continue;
    m.Logical.push_back(MapBlock{l.Number, l.Start, l.Start + l.Sectors - 1, l.Type, {}});
    end = std::max(end, l.Start + l.Sectors);
  }
  m.Sectors = std::max<uint64_t>(end, 1);
  const auto isExtended = [](const MapBlock& b) { return mbr::IsExtendedType(b.Type); };

  // Free space: what no entry takes (no logical partition, where the chain
  // gives them, inside the extended entry), from sector 0 to the geometry's
  // end (or the last entry's end beyond it).
  std::vector<MapSpan> taken;
  for (const MapBlock& b : m.Blocks)
    if (m.Logical.empty() || !isExtended(b)) taken.push_back(MapSpan{b.First, b.Last});
  for (const MapBlock& b : m.Logical) taken.push_back(MapSpan{b.First, b.Last});
  std::sort(taken.begin(), taken.end(), [](const MapSpan& a, const MapSpan& b) { return a.First < b.First; });
  const uint64_t mib = std::max<uint64_t>(1, (uint64_t{1} << 20) / m.SectorBytes);
  uint64_t next = 0;  // the first sector not yet known to be taken
  // The extended entries whose room the logical partitions share out.
  std::vector<MapSpan> extended;
  if (!m.Logical.empty())
    for (const MapBlock& b : m.Blocks)
      if (isExtended(b)) extended.push_back(MapSpan{b.First, b.Last, true});
  std::sort(extended.begin(), extended.end(), [](const MapSpan& a, const MapSpan& b) { return a.First < b.First; });
  auto addFree = [&](uint64_t first, uint64_t stop, bool inside) {  // [first, stop)
    if (stop > first && stop - first > mib) m.Free.push_back(MapSpan{first, stop - 1, inside});
  };
  auto freeUpTo = [&](uint64_t stop) {  // [next, stop), cut where an extended entry begins or ends
    uint64_t from = next;
    for (const MapSpan& e : extended) {
      if (e.Last < from || e.First >= stop) continue;
      addFree(from, std::max(from, e.First), false);
      from = std::max(from, e.First);
      const uint64_t to = std::min(stop, e.Last + 1);
      addFree(from, to, true);
      from = to;
    }
    addFree(from, stop, false);
  };
  for (const MapSpan& t : taken) {
    freeUpTo(t.First);
    next = std::max(next, t.Last + 1);
  }
  freeUpTo(m.Sectors);

  // Shared sectors: each pair of entries; each logical partition against the
  // entries other than an extended one; the logical partitions among
  // themselves in the order of their first sectors, each against the one
  // before it that reaches furthest (n log n for a chain of thousands).
  std::vector<MapSpan> shared;
  auto share = [&shared](const MapBlock& a, const MapBlock& b) {
    const uint64_t from = std::max(a.First, b.First);
    const uint64_t to = std::min(a.Last, b.Last);
    if (from <= to) shared.push_back(MapSpan{from, to});
  };
  for (std::size_t i = 0; i < m.Blocks.size(); ++i)
    for (std::size_t j = i + 1; j < m.Blocks.size(); ++j) share(m.Blocks[i], m.Blocks[j]);
  for (const MapBlock& b : m.Blocks)
    if (!isExtended(b))
      for (const MapBlock& l : m.Logical) share(b, l);
  std::vector<MapBlock> byStart = m.Logical;
  std::sort(byStart.begin(), byStart.end(), [](const MapBlock& a, const MapBlock& b) { return a.First < b.First; });
  const MapBlock* furthest = nullptr;
  for (const MapBlock& l : byStart) {
    if (furthest != nullptr) share(*furthest, l);
    if (furthest == nullptr || l.Last > furthest->Last) furthest = &l;
  }

  std::sort(shared.begin(), shared.end(), [](const MapSpan& a, const MapSpan& b) { return a.First < b.First; });
  for (const MapSpan& s : shared) {
    if (!m.Overlaps.empty() && s.First <= m.Overlaps.back().Last + 1) {
      m.Overlaps.back().Last = std::max(m.Overlaps.back().Last, s.Last);
    } else {
      m.Overlaps.push_back(s);
    }
  }
  return m;
}

PartitionMapModel MapOfGpt(const std::vector<mbr::GptPartition>& partitions, uint64_t diskSectors,
                           uint32_t sectorSize) {
  PartitionMapModel m;
  m.SectorBytes = sectorSize;
  uint64_t end = diskSectors;
  for (const mbr::GptPartition& p : partitions) {
    if (p.LastLba < p.FirstLba) continue;  // takes no sectors (the check names it)
    const char* name = mbr::GptTypeName(p.Type);
    m.Blocks.push_back(MapBlock{p.Number, p.FirstLba, p.LastLba, 0, name ? name : mbr::GuidText(p.Type)});
    end = std::max(end, p.LastLba + 1);
  }
  m.Sectors = std::max<uint64_t>(end, 1);
  std::vector<MapBlock> byStart = m.Blocks;
  std::sort(byStart.begin(), byStart.end(), [](const MapBlock& a, const MapBlock& b) { return a.First < b.First; });
  const uint64_t mib = std::max<uint64_t>(1, (uint64_t{1} << 20) / sectorSize);
  // Free space and shared sectors in one pass by first sector, each block
  // against the one before it that reaches furthest.
  uint64_t next = 0;
  const MapBlock* furthest = nullptr;
  auto addFree = [&](uint64_t stop) {
    if (stop > next && stop - next > mib) m.Free.push_back(MapSpan{next, stop - 1});
  };
  for (const MapBlock& b : byStart) {
    addFree(b.First);
    next = std::max(next, b.Last + 1);
    if (furthest != nullptr && b.First <= furthest->Last) {
      const MapSpan shared{b.First, std::min(b.Last, furthest->Last)};
      if (!m.Overlaps.empty() && shared.First <= m.Overlaps.back().Last + 1) {
        m.Overlaps.back().Last = std::max(m.Overlaps.back().Last, shared.Last);
      } else {
        m.Overlaps.push_back(shared);
      }
    }
    if (furthest == nullptr || b.Last > furthest->Last) furthest = &b;
  }
  addFree(m.Sectors);
  return m;
}

// x = sector × width / sectors. An entry ends before sector 2^33 and a bar is
// far narrower than 2^16 pixels, so the product stays within 64 bits.
int PixelOf(uint64_t sector, uint64_t sectors, int width) {
  if (sectors == 0 || width <= 0) return 0;
  const uint64_t pixels = std::min(static_cast<uint64_t>(width), uint64_t{1} << 16);
  return static_cast<int>(std::min(sector, sectors) * pixels / sectors);
}

PixelSpan BlockPixels(const MapBlock& block, uint64_t sectors, int width) {
  PixelSpan p{PixelOf(block.First, sectors, width), PixelOf(block.Last + 1, sectors, width)};
  if (p.Right - p.Left < kMinBlockPixels) {
    p.Right = std::min(width, p.Left + kMinBlockPixels);
    p.Left = std::max(0, p.Right - kMinBlockPixels);
  }
  return p;
}

int NeighbourBlock(const PartitionMapModel& model, int current, int step) {
  std::vector<MapBlock> order = model.Blocks;
  if (order.empty()) return 0;
  std::stable_sort(order.begin(), order.end(), [](const MapBlock& a, const MapBlock& b) {
    return a.First != b.First ? a.First < b.First : a.Number < b.Number;
  });
  const auto at = std::find_if(order.begin(), order.end(), [current](const MapBlock& b) { return b.Number == current; });
  if (at == order.end()) return step < 0 ? order.back().Number : order.front().Number;
  const auto index = static_cast<std::ptrdiff_t>(at - order.begin()) + step;
  return order[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(order.size()) - 1))].Number;
}

int BlockAt(const PartitionMapModel& model, int width, int x, int current) {
  std::vector<int> hit;
  for (const MapBlock& b : model.Blocks) {
    const PixelSpan p = BlockPixels(b, model.Sectors, width);
    if (x >= p.Left && x < p.Right) hit.push_back(b.Number);
  }
  if (hit.empty()) return 0;
  const auto after = std::upper_bound(hit.begin(), hit.end(), current);
  const bool currentHit = std::find(hit.begin(), hit.end(), current) != hit.end();
  if (!currentHit) return hit.front();
  return after == hit.end() ? hit.front() : *after;
}

SizeText SizeOf(uint64_t sectors, uint32_t bytesPerSector) {
  constexpr double kMiB = 1024.0 * 1024.0;
  double value = static_cast<double>(sectors) * bytesPerSector / kMiB;
  const char* unit = "MiB";
  if (value >= 1024.0) {
    value /= 1024.0;
    unit = "GiB";
  }
  if (value >= 1024.0) {
    value /= 1024.0;
    unit = "TiB";
  }
  const int decimals = value < 1.0 ? 2 : value < 10.0 ? 1 : 0;
  return SizeText{value, decimals, unit};
}

uint32_t SectorBytesOf(const mbr::DiskGeometry& geometry) {
  switch (geometry.BytesPerSector) {
    case 512: case 1024: case 2048: case 4096: return geometry.BytesPerSector;
    default: return 512;
  }
}

std::optional<std::string> TypeItemOf(uint8_t type) {
  const std::vector<std::string>& items = PartitionTypeItems();
  const int index = FindTypeItem(items, type);
  if (index < 0) return std::nullopt;
  return items[static_cast<std::size_t>(index)];
}

std::string TypeNameOfItem(const std::string& item) {
  const std::size_t dash = item.find(" - ");
  if (dash != std::string::npos) return item.substr(dash + 3);
  const std::size_t blank = item.find(' ');  // a translation that dropped a blank
  return blank == std::string::npos ? item : item.substr(blank + 1);
}
