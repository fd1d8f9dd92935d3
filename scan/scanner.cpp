/*
 * Lists a disk's partition table, then examines up to four boot sectors and follows any chain of
 * linked partition tables behind them. ScanDisk reads the MBR, then hands one sector per step to
 * ExamineScannedSector, which moves the caller's position on to where the next step reads. For a
 * partition table, WalkLogicalPartitions works through the linked tables and returns through `sum`
 * how far that position moves. Findings go out as report lines and, where an observer is given,
 * also as events; the chain observer has to be set before the steps begin, or a walk goes untold.
 */
#include "scan/scanner.h"

#include <optional>
#include <unordered_set>

#include "bios/geometry.h"
#include "dos/dostext.h"
#include "mbr/partitiontypes.h"

namespace dos {

namespace {

mbr::PartitionEntry TableEntry(const SectorBuffer& table, int number) {
  return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(table, number));
}

// "$" and the sector number, for the found-lines. Built by appending: GCC 12
// warns falsely (-Wrestrict) about "$" + string in optimised builds.
std::string SectorText(uint32_t lba) {
  std::string text(1, '$');
  text += HexLong(lba);
  return text;
}

// Positions are signed 32-bit LBAs that wrap as the disk's own arithmetic does.
int32_t Advance(int32_t position, uint32_t by) {
  // The sum is taken unsigned because signed overflow is undefined: 0x7FFFFFFF plus 1 becomes the
  // lowest negative number, which ScanDisk's range test then turns away.
  return static_cast<int32_t>(static_cast<uint32_t>(position) + by);
}

}  // namespace

ScannedKind PartitionScanner::ExamineScannedSector(int32_t& position, const SectorBuffer& sector) {
  report_.ReportLine(2, kSeparatorLine);
  const std::string at = SectorText(static_cast<uint32_t>(position));
  if (!mbr::HasBootSignature(sector)) {
    report_.ReportLine(2, "No boot sector found at " + at);
    // ScanDisk takes only positions from 0 up to its total, so -1 makes it pass over every step
    // that is left.
    position = -1;
    return ScannedKind::NoBootSector;
  }
  // Byte 21 is the media descriptor of a FAT boot sector, whose values start at 0xF0. This test
  // comes first, so a sector that passes it is never taken for a partition table, whatever its
  // first bytes are.
  if (sector[21] >= 0xF0) {
    report_.ReportLine(2, "FAT Partition found at " + at);
    const int32_t total = report_.ReportFatBootSector(2, sector);
    position = Advance(position, static_cast<uint32_t>(total));
    return ScannedKind::Fat;
  }
  // A partition table sector carries no boot code, so the jump instruction that opens a boot
  // sector is missing and its three bytes are zero.
  if (sector[0] == 0 && sector[1] == 0 && sector[2] == 0) {
    report_.ReportLine(2, "Extended Partition found at " + at);
    uint32_t sum = 0;
    WalkLogicalPartitions(2, static_cast<uint32_t>(position), 0, sector, sum);
    position = Advance(position, sum);
    return ScannedKind::Extended;
  }
  report_.ReportLine(2, "Unknown Partition found at " + at);
  position = -1;
  return ScannedKind::Unknown;
}

PartitionScanner::Level PartitionScanner::ListTable(int indent, uint32_t base, uint32_t extOffset,
                                                    const SectorBuffer& table) {
  Level level{indent, base, extOffset, {}, 0};
  report_.ReportLine(indent, "Logical partitions at:");
  for (int i = 1; i <= mbr::kEntryCount; ++i) {
    // Entries are numbered from 1 in the sector and the report but from 0 in the array. They are
    // copied, so the caller may read another sector into its buffer while this level is still
    // being followed.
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
  // The starting table counts as walked, so a link back to it ends that branch too.
  std::unordered_set<uint32_t> walked{base};
  std::vector<Level> levels;
  auto list = [&](int at, uint32_t tableBase, uint32_t offset, const SectorBuffer& sector) {
    // The level is pushed before the event is built: the depth is then the stack size less one, 0
    // for the first table, and `Entries` points at the copy on the stack.
    levels.push_back(ListTable(at, tableBase, offset, sector));
    ChainEvent event;
    event.Depth = static_cast<int>(levels.size()) - 1;
    event.Table = tableBase;
    event.Entries = &levels.back().entries;
    Tell(event);
  };
  list(indent, base, extOffset, table);
  SectorBuffer sector{};

  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == mbr::kEntryCount) {
      levels.pop_back();
      continue;
    }
    // `next` moves on before the entry is followed, so when a linked table has been finished and
    // popped, this level resumes at the entry after the link.
    const mbr::PartitionEntry entry = level.entries[static_cast<std::size_t>(level.next++)];
    const int32_t start = static_cast<int32_t>(entry.StartLba);
    const uint8_t kind = mbr::WithoutHiddenBit(entry.PartType);
    // Unused entries are skipped, and so are starts from 0x80000000 up, which are negative as
    // signed numbers. Skipped entries add nothing to `sum` and raise no event.
    if (start <= 0 || kind == 0) continue;

    const int inner = level.indent + 2;
    report_.ReportLine(inner, kSeparatorLine);
    // Counted before the read, so an entry whose sector is unreadable or unrecognised still moves
    // the scan on. Links count as well as partitions: a size of 2000 adds 2001.
    sum += entry.SectorCount + 1;
    uint32_t at = level.base + entry.StartLba;
    const bool link = mbr::IsDosLinkType(kind);
    // `base` less `extOffset` is the outermost table's sector at every linked level. From a table
    // at 1000, a link to 500 leads to 1500 with offset 500; a link to 900 found there leads to
    // 1500 + 900 - 500 = 1900.
    if (link) at -= level.extOffset;

    ChainEvent event;
    event.Kind = ChainEvent::What::Entry;
    event.Depth = static_cast<int>(levels.size()) - 1;
    event.Table = level.base;
    event.At = at;
    event.Entry = entry;
    event.Link = link;
    event.Read = read_(at, sector);
    if (event.Read) {
      event.Sector = &sector;
      event.BootSector = mbr::HasBootSignature(sector);
      event.Found = mbr::KindOfType(kind);
    }
    // Told before the read is checked, so failed reads reach the observer too, with `Sector` null
    // and `Found` left at Other.
    Tell(event);
    if (!event.Read) {
      report_.ReportReadError(inner, at);
      continue;
    }
    const std::string where = SectorText(at);
    if (!event.BootSector) {
      report_.ReportLine(inner, "No boot sector found at " + where);
      continue;
    }
    switch (event.Found) {
      case mbr::TypeKind::Fat:
        report_.ReportLine(inner, "FAT Partition found at " + where);
        report_.ReportFatBootSector(inner, sector);
        break;
      case mbr::TypeKind::Extended:
        report_.ReportLine(inner, "Extended Partition found at " + where);
        if (walked.contains(at)) {
          report_.ReportLine(inner, "Partition table at " + where + " already walked: chain ends here");
          // The same event goes out a second time with only its kind changed, so the observer gets
          // the entry first and then the reason its chain stops. Entries left in the outer levels
          // are still followed.
          event.Kind = ChainEvent::What::AlreadyWalked;
          Tell(event);
        } else if (walked.size() >= kMaxChainTables) {
          report_.ReportLine(inner, "More than " + std::to_string(kMaxChainTables) +
                                        " linked partition tables: chain ends here");
          event.Kind = ChainEvent::What::TooManyTables;
          Tell(event);
          // Unlike a table met twice, this ends the whole walk; `sum` keeps what was added so far.
          return;
        } else {
          walked.insert(at);
          // `level` is not used past this point: the push may move it.
          list(inner, at, entry.StartLba, sector);
        }
        break;
      case mbr::TypeKind::Ntfs:
        report_.ReportLine(inner, "NTFS Partition found at " + where);
        report_.ReportNtfsBootSector(inner, sector);
        break;
      case mbr::TypeKind::Linux:
        report_.ReportLine(inner, "Linux Partition found at " + where);
        break;
      case mbr::TypeKind::Other:
        report_.ReportLine(inner, "Unknown Partition found at " + where);
        break;
    }
  }
}

std::optional<SectorBuffer> ScanDisk(BiosDisk& disk, const DriveGeometry& drive, ScanReport& report,
                                     const std::function<void(const SectorBuffer&)>& keep, ScanObserver* observer) {
  const mbr::DiskGeometry& g = drive.Geometry;
  report.SetGeometry(g.Heads, g.SectorsPerTrack);

  // T = sectors x cylinders x heads, in 32-bit arithmetic as the disk tools count
  const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(g.SectorsPerTrack) * g.Cylinders * g.Heads);
  report.ReportLine(0, "Total number of sectors: " + IntToText(total, -1) + " ($" +
                           HexLong(static_cast<uint32_t>(total)) + ")");
  if (observer) observer->Total(total);

  SectorBuffer sector{};
  std::optional<SectorBuffer> mbrSector;
  if (ReadMbr(disk, drive.Drive, sector)) {
    report.ReportLine(0, "");
    report.ReportLine(0, "Master boot record:");
    report.ReportLine(0, kSeparatorLine);
    for (int i = 1; i <= mbr::kEntryCount; ++i) report.ReportPartitionEntry(0, i, 0, 0, TableEntry(sector, i));
    keep(sector);
    // A copy is kept because the scan steps below read into the same buffer.
    mbrSector = sector;
    if (observer) observer->Mbr(sector);
  }

  report.ReportLine(0, "");
  report.ReportLine(0, "Scanned boot sectors:");
  PartitionScanner scanner(report, [&](uint32_t lba, SectorBuffer& b) { return ReadSector(disk, drive, lba, b); });
  if (observer) scanner.SetChainObserver([observer](const ChainEvent& e) { observer->Chain(e); });

  // The scan starts at cylinder 0, head 1, sector 1: the second track (16-bit arithmetic).
  int32_t position = static_cast<uint16_t>(ChsToLba(g, 0, 1, 1));
  for (int step = 1; step <= 4; ++step) {
    // Step 1 reads its sector without this test; later steps need a position inside the disk.
    if (step > 1 && !(position >= 0 && position < total)) continue;
    const auto at = static_cast<uint32_t>(position);
    if (!ReadSector(disk, drive, at, sector)) {
      // the position stays: the next step tries the same sector again
      report.ReportReadError(step == 1 ? 0 : 2, at);
      if (observer) observer->Step(step, at, nullptr);
      continue;
    }
    // Told before the sector is examined, so the chain events of a walk arrive between Step and
    // StepFound.
    if (observer) observer->Step(step, at, &sector);
    const ScannedKind kind = scanner.ExamineScannedSector(position, sector);
    if (observer) observer->StepFound(kind, position);
    // The walk reads into a buffer of its own, so this is still the sector the step read.
    keep(sector);
  }
  return mbrSector;
}

}  // namespace dos
