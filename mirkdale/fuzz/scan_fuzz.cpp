// Runs the whole of mirkdale (geometry, MBR listing, scan steps, chain walks,
// the binary file and the protocol, then the JSON document) over arbitrary
// disk contents on the test disk. Input layout:
//   byte 0      bit 0: no extensions; bit 1: one sector fails to read;
//               bit 2: the disk's size follows (else 2^20 sectors);
//               bit 3: the search for lost partitions runs too (disks up to 2^22 sectors
//               and 2^16 tracks, so that the search over their gaps stays quick);
//               bit 4, in the large mode only: the last record's sector is also on
//               every track after it (a file system on every track)
//   byte 1, 2   heads and sectors per track the disk is set to (0 keeps the derived ones)
//   [bytes 3-6  with bit 2: the size in sectors, little-endian, at least 1; in the
//               large mode 0 is 2^32]
//   then        records of a 4-byte little-endian LBA and up to 512 bytes of its sector;
//               the first record's LBA is ignored: it is the MBR
// LBAs are taken modulo the disk size, so any link can land on fuzzer data.
// The files go to a scratch folder of this process only.
//
// The large mode (MBR_FUZZ_LARGE=<seconds>, see scripts/fuzz-coverage.sh): the
// search runs on a disk of any size up to 2^32 sectors and ends, as Ctrl-C
// ends it, after that many seconds; what it found is planned and reported,
// which libFuzzer's -timeout bounds. Work that grows faster than the finds
// shows there as a timeout.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "dos/cp437.h"
#include "dos/dosfile.h"
#include "recovery/recoveryreport.h"
#include "recovery/recoveryrun.h"
#include "cli/exitcodes.h"
#include "cli/mirkdaleoptions.h"
#include "mirkdale/mirkdalerun.h"
#include "mirkdale/outputformats.h"
#include "testkit/testdisk.h"
#include "testkit/faketerminal.h"
#include "testkit/fuzzcheck.h"
#include "testkit/testkit.h"

namespace {

// The protocol's lines are CP437 with CR LF and appear, in order, on the
// screen; a CR or LF from the disk is a blank in the file, a glyph on the screen.
std::string AsInProtocol(std::string line) {
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

void CheckProtocol(const std::string& text, const std::vector<std::string>& screen) {
  std::size_t from = 0;
  std::size_t shown = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    CHECK(end != std::string::npos);
    const std::string line = text.substr(from, end - from);
    CHECK(line.find('\n') == std::string::npos);
    while (shown < screen.size() && AsInProtocol(screen[shown]) != line) ++shown;
    CHECK(shown < screen.size());
    ++shown;
    from = end + 2;
  }
}

// The seconds of search per input in the large mode; 0 outside it.
int LargeModeSeconds() {
  static const int seconds = [] {
    const char* v = std::getenv("MBR_FUZZ_LARGE");
    return v != nullptr ? std::max(0, std::atoi(v)) : 0;
  }();
  return seconds;
}

// The search on its own, stopped after `seconds` as an interrupt stops it,
// planned and reported: the large mode's part.
void SearchForAWhile(dos::TestDisk& disk, const dos::DriveGeometry& drive, int seconds) {
  disk.StopLogging();  // millions of reads
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const dos::SearchLimits limits{drive.Geometry.Heads, drive.Geometry.SectorsPerTrack, dos::SearchableSectors(disk, drive)};
  const dos::SearchOutcome outcome = dos::SearchLostPartitions(
      [&](uint32_t lba, dos::SectorBuffer& b) { return dos::ReadSector(disk, drive, lba, b); }, limits, {},
      [&] { return std::chrono::steady_clock::now() >= until; });
  // Searched to the end of what an MBR addresses, unless the time ran out:
  // the disk's size (2^32 sectors at most) with the extensions, else what CHS reaches.
  const mbr::DiskGeometry& g = drive.Geometry;
  const uint64_t end = drive.Extensions ? std::min<uint64_t>(disk.SectorCount(), 1ull << 32)
                                        : std::min<uint64_t>(disk.SectorCount(), uint64_t{g.Cylinders} * g.Heads *
                                                                                     g.SectorsPerTrack);
  CHECK(outcome.Interrupted || outcome.SearchedTo >= end);
  std::optional<dos::SectorBuffer> present = disk.Sector(0);
  const dos::RecoveryPlan plan = dos::PlanRecoveredTable(outcome, drive.Geometry, present);
  // However many partitions were left out, the lines about them fit on a screen.
  std::size_t notTaken = 0;
  dos::ScanReport report([&](const std::string& line) {
    if (line.find("Not taken") != std::string::npos) ++notTaken;
  });
  dos::ReportRecovery(report, outcome, plan);
  CHECK(plan.Entries() <= mbr::kEntryCount);
  CHECK(notTaken <= 25);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const testkit::ScratchFolder scratch("scan-fuzz");
  std::size_t at = 3;
  uint64_t diskSectors = 1u << 20;
  const int largeSeconds = LargeModeSeconds();
  if (data[0] & 4) {
    if (size < 7) return 0;
    const uint32_t given = mbr::GetLe32(data + 3);
    diskSectors = given != 0 ? given : largeSeconds > 0 ? (1ull << 32) : 1;
    at = 7;
  }
  dos::ForcedGeometry forced;
  if (data[1] != 0) forced.Heads = data[1];
  if (data[2] != 0) forced.SectorsPerTrack = static_cast<uint16_t>(data[2] % 64 == 0 ? 63 : data[2] % 64);
  dos::TestDisk disk(diskSectors, forced);
  if (data[0] & 1) disk.SetNoExtensions();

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
    if (largeSeconds > 0 && (data[0] & 16) && at + 4 > size)
      disk.SetRepeatedSector(lba, std::max<uint32_t>(disk.Logical().SectorsPerTrack, 1), sector);
  }
  if (data[0] & 2) disk.FailRead(lastLba);

  const std::string binary = (scratch / "SCAN.BIN").string();
  const std::string protocol = (scratch / "SCAN.TXT").string();
  testkit::ScriptedTerminal screen;
  int code = -1;
  try {
    code = dos::RunMirkdale(dos::ParseMirkdaleArguments({binary, "/p"}), disk, screen);
  } catch (const dos::DosFileError&) {
    std::abort();  // the scratch folder always takes the files
  }
  CHECK(code == 0 || code == dos::kExitZeroGeometry);
  for (const std::string& line : screen.lines) {
    // the screen's way: every byte becomes a glyph, never a control code
    for (const char c : dos::Cp437ToScreen(line)) CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
  }
  // The binary file holds the MBR and at most four scanned sectors, whole.
  const std::string sectors = testkit::ReadAll(binary);
  CHECK(sectors.size() % dos::kSectorBytes == 0 && sectors.size() <= 5 * dos::kSectorBytes);
  if (!sectors.empty()) {
    const dos::SectorBuffer mbr = disk.Sector(0);
    CHECK(sectors.compare(0, dos::kSectorBytes, std::string(mbr.begin(), mbr.end())) == 0 || (data[0] & 2) != 0);
  }
  CheckProtocol(testkit::ReadAll(protocol), screen.lines);

  if ((data[0] & 8) != 0 && largeSeconds > 0 && code == 0) {
    const dos::GeometryResult g =
        dos::DetermineGeometry(0, disk, [](const std::string&) {}, [](const std::string&) {});
    if (g.Status == dos::GeometryStatus::Ok) SearchForAWhile(disk, g.Drive, largeSeconds);
    return 0;
  }

  // The same disk as JSON: one document that parses, however the run went.
  {
    const std::string document = (scratch / "SCAN.JSON").string();
    const int fd = ::open(document.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    CHECK(fd >= 0);
    testkit::ScriptedTerminal quiet;
    const int jsonCode = dos::RunMirkdale(dos::ParseMirkdaleArguments({binary, "--json"}), disk, quiet, {},
                                          "/nonexistent/Default.mbr", fd);
    ::close(fd);
    CHECK(jsonCode == code);
    CHECK(nlohmann::json::accept(testkit::ReadAll(document)));
  }

  if ((data[0] & 8) != 0 && diskSectors <= (1u << 22) && code == 0) {
    const dos::GeometryResult g =
        dos::DetermineGeometry(0, disk, [](const std::string&) {}, [](const std::string&) {});
    if (g.Status != dos::GeometryStatus::Ok) return 0;
    // The search reads every track start: a geometry of very short tracks on a
    // large disk is a long, not a wrong, run (1 sector per track is 2^20 reads).
    if (diskSectors / std::max<uint64_t>(g.Drive.Geometry.SectorsPerTrack, 1) > (1u << 16)) return 0;
    const dos::RecoveryResult recovery = dos::RecoverPartitionTable(disk, g.Drive, "/nonexistent/Default.mbr");
    dos::ScanReport report([](const std::string& line) {
      for (const char c : dos::Cp437ToScreen(line)) CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
    });
    dos::ReportRecovery(report, recovery.Outcome, recovery.Plan);
    // What the table takes never overlaps and never passes the disk's end.
    uint64_t lastEnd = 0;
    for (const dos::PlannedPartition& p : recovery.Plan.Partitions) {
      if (p.Entry == 0) continue;
      CHECK(p.Start >= lastEnd && uint64_t{p.Start} + p.Sectors <= recovery.Outcome.DiskSectors);
      lastEnd = uint64_t{p.Start} + p.Sectors;
    }
    CHECK(recovery.Plan.Entries() <= mbr::kEntryCount);
  }
  return 0;
}
