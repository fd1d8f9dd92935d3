// Runs the whole scan (geometry, MBR listing, scan steps, chain walks) and then
// the search for lost partitions with its plan, recovered sector and result
// lines over arbitrary disk contents on the test disk. Input layout:
//   byte 0      bit 0: no extensions; bit 1: one sector fails to read;
//               bits 2-4: the disk's size (0: 2^16 sectors; 1-6: 2^10, 2^12, 2^14, 2^18, 2^20, 2^22; 7: 1,000,003)
//   byte 1, 2   heads and sectors per track the disk is set to (0 keeps the derived ones)
//   then        records of a 4-byte little-endian LBA and up to 512 bytes of its sector;
//               the first record's LBA is ignored: it is the MBR
// LBAs are taken modulo the disk size, so any link can land on fuzzer data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dostools/geometry.h"
#include "dostools/recoveryreport.h"
#include "dostools/recoveryrun.h"
#include "dostools/cp437.h"
#include "dostools/scanner.h"
#include "dostools/testdisk.h"

namespace {

// Small disks by default, so that the search over their gaps stays quick;
// the large ones are there to be reached.
uint64_t DiskSectors(uint8_t flags) {
  static constexpr uint64_t kSizes[] = {1u << 16, 1u << 10, 1u << 12, 1u << 14, 1u << 18, 1u << 20, 1u << 22, 1000003};
  return kSizes[(flags >> 2) & 7];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  dos::ForcedGeometry forced;
  if (data[1] != 0) forced.Heads = data[1];
  if (data[2] != 0) forced.SectorsPerTrack = static_cast<uint16_t>(data[2] % 64 == 0 ? 63 : data[2] % 64);
  const uint64_t diskSectors = DiskSectors(data[0]);
  dos::TestDisk disk(diskSectors, forced);
  if (data[0] & 1) disk.SetNoExtensions();

  std::size_t at = 3;
  bool first = true;
  uint64_t lastLba = 0;
  while (at + 4 <= size) {
    const uint64_t lba = first ? 0 : mbr::GetLe32(data + at) % diskSectors;
    at += 4;
    const std::size_t n = std::min<std::size_t>(dos::kSectorBytes, size - at);
    dos::SectorBuffer sector{};
    std::copy(data + at, data + at + n, sector.begin());
    disk.SetSector(lba, sector);
    at += n;
    lastLba = lba;
    first = false;
  }
  if (data[0] & 2) disk.FailRead(lastLba);

  std::size_t seen = 0;
  dos::ScanReport report([&seen](const std::string& line) {
    // the screen's way: every byte becomes a glyph
    seen += dos::Cp437ToScreen(line).size();
  });
  const dos::GeometryResult g =
      dos::DetermineGeometry(0, disk, [](const std::string&) {}, [&](const std::string& l) { report.ReportLine(0, l); });
  if (g.Status != dos::GeometryStatus::Ok) return 0;
  int kept = 0;
  dos::ScanDisk(disk, g.Drive, report, [&kept](const dos::SectorBuffer&) { ++kept; });
  // the binary file never holds more than the MBR and four scanned sectors
  if (kept > 5) __builtin_trap();

  const dos::RecoveryResult recovery = dos::RecoverPartitionTable(disk, g.Drive, "/nonexistent/Default.mbr");
  dos::ReportRecovery(report, recovery.Outcome, recovery.Plan);
  // what the table takes never overlaps and never passes the disk's end
  uint64_t lastEnd = 0;
  for (const dos::PlannedPartition& p : recovery.Plan.Partitions) {
    if (p.Entry == 0) continue;
    if (p.Start < lastEnd || uint64_t{p.Start} + p.Sectors > recovery.Outcome.DiskSectors) __builtin_trap();
    lastEnd = uint64_t{p.Start} + p.Sectors;
  }
  if (recovery.Plan.Entries() > mbr::kEntryCount) __builtin_trap();
  return 0;
}
