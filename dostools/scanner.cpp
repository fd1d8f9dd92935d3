#include "scanner.h"

#include <unordered_set>

namespace dos {

namespace {

bool HasSignature(const SectorBuffer& s) { return s[510] == 0x55 && s[511] == 0xAA; }

mbr::PartitionEntry TableEntry(const SectorBuffer& table, int number) {
  const std::size_t offset = mbr::kTableOffset + static_cast<std::size_t>(number - 1) * mbr::kEntrySize;
  return mbr::PartitionEntry::FromBytes(std::span<const uint8_t, mbr::kEntrySize>(table.data() + offset, mbr::kEntrySize));
}

// Positions are signed 32-bit LBAs that wrap as the disk's own arithmetic does.
int32_t Advance(int32_t position, uint32_t by) {
  return static_cast<int32_t>(static_cast<uint32_t>(position) + by);
}

}  // namespace

void PartitionScanner::ExamineScannedSector(int32_t& position, const SectorBuffer& sector) {
  report_.ReportLine(2, kSeparatorLine);
  const std::string at = "$" + HexLong(static_cast<uint32_t>(position));
  if (!HasSignature(sector)) {
    report_.ReportLine(2, "No boot sector found at " + at);
    position = -1;
  } else if (sector[21] >= 0xF0) {
    report_.ReportLine(2, "FAT Partition found at " + at);
    const int32_t total = report_.ReportFatBootSector(2, sector);
    position = Advance(position, static_cast<uint32_t>(total));
  } else if (sector[0] == 0 && sector[1] == 0 && sector[2] == 0) {
    report_.ReportLine(2, "Extended Partition found at " + at);
    uint32_t sum = 0;
    WalkLogicalPartitions(2, static_cast<uint32_t>(position), 0, sector, sum);
    position = Advance(position, sum);
  } else {
    report_.ReportLine(2, "Unknown Partition found at " + at);
    position = -1;
  }
}

PartitionScanner::Level PartitionScanner::ListTable(int indent, uint32_t base, uint32_t extOffset,
                                                    const SectorBuffer& table) {
  Level level{indent, base, extOffset, {}, 0};
  report_.ReportLine(indent, "Logical partitions at:");
  for (int i = 1; i <= mbr::kEntryCount; ++i) {
    level.entries[static_cast<std::size_t>(i - 1)] = TableEntry(table, i);
    report_.ReportPartitionEntry(indent, i, base, extOffset, level.entries[static_cast<std::size_t>(i - 1)]);
  }
  return level;
}

// The walk goes depth first, as a recursion once per linked table would, but
// keeps its levels on a heap stack: a chain of any length cannot overflow the
// call stack, and each level holds only its four entries.
void PartitionScanner::WalkLogicalPartitions(int indent, uint32_t base, uint32_t extOffset,
                                             const SectorBuffer& table, uint32_t& sum) {
  std::unordered_set<uint32_t> walked{base};
  std::vector<Level> levels;
  levels.push_back(ListTable(indent, base, extOffset, table));
  SectorBuffer sector{};

  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == mbr::kEntryCount) {
      levels.pop_back();
      continue;
    }
    const mbr::PartitionEntry entry = level.entries[static_cast<std::size_t>(level.next++)];
    const int32_t start = static_cast<int32_t>(entry.StartLba);
    const uint8_t kind = entry.PartType & 0xEF;  // bit 4 marks a hidden partition
    if (start <= 0 || kind == 0) continue;

    const int inner = level.indent + 2;
    report_.ReportLine(inner, kSeparatorLine);
    sum += entry.SectorCount + 1;
    uint32_t at = level.base + entry.StartLba;
    const bool link = kind == 0x05 || kind == 0x0F;
    if (link) at -= level.extOffset;

    if (!read_(at, sector)) {
      report_.ReportReadError(inner, at);
      continue;
    }
    const std::string where = "$" + HexLong(at);
    if (!HasSignature(sector)) {
      report_.ReportLine(inner, "No boot sector found at " + where);
      continue;
    }
    switch (kind) {
      case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
        report_.ReportLine(inner, "FAT Partition found at " + where);
        report_.ReportFatBootSector(inner, sector);
        break;
      case 0x05: case 0x0F:
        report_.ReportLine(inner, "Extended Partition found at " + where);
        if (walked.contains(at)) {
          report_.ReportLine(inner, "Partition table at " + where + " already walked: chain ends here");
        } else if (walked.size() >= kMaxChainTables) {
          report_.ReportLine(inner, "More than " + std::to_string(kMaxChainTables) +
                                        " linked partition tables: chain ends here");
          return;
        } else {
          walked.insert(at);
          // `level` is not used past this point: the push may move it.
          levels.push_back(ListTable(inner, at, entry.StartLba, sector));
        }
        break;
      case 0x07:
        report_.ReportLine(inner, "NTFS Partition found at " + where);
        report_.ReportNtfsBootSector(inner, sector);
        break;
      case 0x82: case 0x83:
        report_.ReportLine(inner, "Linux Partition found at " + where);
        break;
      default:
        report_.ReportLine(inner, "Unknown Partition found at " + where);
        break;
    }
  }
}

}  // namespace dos
