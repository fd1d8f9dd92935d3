#include "recovery/recoveryrun.h"

#include <filesystem>

#include "dos/argname.h"
#include "dos/dosfile.h"
#include "dos/dostext.h"
#include "recovery/searchprogress.h"

namespace dos {

uint64_t SearchableSectors(const DriveGeometry& drive) {
  const mbr::DiskGeometry& g = drive.Geometry;
  if (drive.Extensions) return drive.TotalSectors;
  // Without the extensions every read goes by CHS, which reaches no further.
  return uint64_t{g.Cylinders} * g.Heads * g.SectorsPerTrack;
}

RecoveryResult RecoverPartitionTable(BiosDisk& disk, const DriveGeometry& drive, const std::string& defaultMbr) {
  RecoveryResult result;
  std::optional<SectorBuffer> present;
  SectorBuffer mbrSector{};
  if (ReadMbr(disk, drive.Drive, mbrSector)) present = mbrSector;

  const SearchLimits limits{drive.Geometry.Heads, drive.Geometry.SectorsPerTrack, SearchableSectors(drive)};
  {
    ProgressLine progress;
    InterruptRequest interrupt;
    result.Outcome = SearchLostPartitions(
        [&](uint32_t lba, SectorBuffer& b) { return ReadSector(disk, drive, lba, b); }, limits,
        [&](uint64_t at, uint64_t sectors, std::size_t found) { progress.Show(at, sectors, found); },
        [&] { return interrupt.Requested(); });
  }
  result.Plan = PlanRecoveredTable(result.Outcome, drive.Geometry, present);
  if (result.Plan.Entries() == 0) return result;

  std::array<uint8_t, mbr::kTableOffset> bootArea{};
  if (present && mbr::HasBootSignature(*present)) {
    std::copy_n(present->begin(), bootArea.size(), bootArea.begin());
    result.BootFrom = RecoveryResult::BootArea::PresentMbr;
  } else {
    try {
      const std::vector<uint8_t> image = ReadFileStart(defaultMbr, mbr::kImageSize);
      std::copy_n(image.begin() + mbr::kHeaderSize, bootArea.size(), bootArea.begin());
      result.BootFrom = RecoveryResult::BootArea::DefaultMbr;
    } catch (const DosFileError& e) {
      // The table is what matters; the boot code can be put back later.
      result.DefaultMbrError = e.what();
    }
  }
  result.Mbr = RecoveredMbr(result.Plan, drive.Geometry, bootArea);
  return result;
}

std::string DefaultMbrPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ((ec ? std::filesystem::path(".") : exe.parent_path()) / "Default.mbr").string();
}

}  // namespace dos
