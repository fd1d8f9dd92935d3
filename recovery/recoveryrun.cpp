#include "recovery/recoveryrun.h"

#include <algorithm>
#include <filesystem>

#include "dos/argname.h"
#include "dos/dosfile.h"
#include "dos/dostext.h"
#include "recovery/recoveredsectors.h"
#include "recovery/searchprogress.h"

namespace dos {

uint64_t SearchableSectors(BiosDisk& disk, const DriveGeometry& drive) {
  const mbr::DiskGeometry& g = drive.Geometry;
  // Without the extensions every read goes by CHS, which reaches no further.
  const uint64_t chsReach = uint64_t{g.Cylinders} * g.Heads * g.SectorsPerTrack;
  if (!drive.Extensions) return chsReach;
  // The geometry keeps the low 32 bits of the total: ask for all 64.
  ExtendedDriveParameters p;
  if (disk.ReadExtendedParameters(drive.Drive, p) && p.TotalSectors != 0) return p.TotalSectors;
  return drive.TotalSectors;
}

RecoveryResult RecoverPartitionTable(BiosDisk& disk, const DriveGeometry& drive, const std::string& defaultMbr) {
  RecoveryResult result;
  std::optional<SectorBuffer> present;
  SectorBuffer mbrSector{};
  if (ReadMbr(disk, drive.Drive, mbrSector)) present = mbrSector;

  result.DiskSectors = SearchableSectors(disk, drive);
  const SearchLimits limits{drive.Geometry.Heads, drive.Geometry.SectorsPerTrack, result.DiskSectors};
  {
    ProgressLine progress;
    InterruptRequest interrupt;
    result.Outcome = SearchLostPartitions(
        SectorWindows::OfBiosDisk(disk, drive), limits,
        [&](uint64_t at, uint64_t sectors, std::size_t found) { progress.Show(at, sectors, found); },
        [&] { return interrupt.Requested(); });
  }
  result.Plan = PlanRecoveredTable(result.Outcome, drive.Geometry, present);
  const SectorRead read = [&](uint64_t lba, SectorBuffer& sector) {
    if (drive.Extensions) return disk.ReadSectorsLba(drive.Drive, lba, 1, sector.data());
    return lba <= UINT32_MAX && ReadSector(disk, drive, static_cast<uint32_t>(lba), sector);
  };
  result.Gpt = GptCopiesOnDisk(read, result.DiskSectors);
  if (result.Plan.Entries() == 0) return result;
  result.Repairs = FindBootRepairs(result.Outcome, result.Plan, read);

  // The boot code and disk signature on the disk stay, also where only the
  // 0x55 0xAA signature was wiped: a new boot loader or disk signature would
  // change how the system starts and every partition's PARTUUID.
  std::array<uint8_t, mbr::kTableOffset> bootArea{};
  const auto zero = [](uint8_t b) { return b == 0; };
  if (present && !std::all_of(present->begin(), present->begin() + mbr::kTableOffset, zero)) {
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
  result.Chain = RecoveredChain(result.Plan, drive.Geometry, mbr::DiskSignatureOf(result.Mbr));
  return result;
}

std::string DefaultMbrPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ((ec ? std::filesystem::path(".") : exe.parent_path()) / "Default.mbr").string();
}

}  // namespace dos
