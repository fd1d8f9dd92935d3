/*
 * Puts the findings of mbr::CheckTable on the screen, one line each. WriteTableCheckBlock formats
 * them through TableFindingLines and takes the disk size from its caller, while WriteImageFindings
 * asks the BIOS for it through BiosDiskSectors. A missing size is passed on as nullopt, never as
 * 0.
 */
#include "cli/tablefindings.h"

#include "dos/dostext.h"
#include "mbr/tablecheck.h"

namespace dos {

std::optional<uint64_t> BiosDiskSectors(BiosDisk& disk, const DriveGeometry& drive) {
  if (!drive.Extensions) return std::nullopt;
  ExtendedDriveParameters p;
  if (!disk.ReadExtendedParameters(drive.Drive, p) || p.TotalSectors == 0) return std::nullopt;
  return p.TotalSectors;
}

std::vector<std::string> TableFindingLines(std::span<const uint8_t, mbr::kSectorSize> sector,
                                           const mbr::DiskGeometry& geometry, std::optional<uint64_t> diskSectors) {
  std::vector<std::string> lines;
  for (const mbr::Finding& f : mbr::CheckTable(sector, mbr::DiskFacts{geometry, diskSectors}))
    lines.push_back(mbr::FindingLine(f));
  return lines;
}

void WriteTableCheckBlock(Terminal& screen, const SectorBuffer& mbrSector, const DriveGeometry& drive,
                          std::optional<uint64_t> diskSectors) {
  const std::vector<std::string> lines = TableFindingLines(mbrSector, drive.Geometry, diskSectors);
  if (lines.empty()) return;
  screen.WriteLine("");
  screen.WriteLine(diskSectors ? "Check of the partition table (disk size from the BIOS: " + GroupedNumber(*diskSectors) +
                                     " sectors):"
                               : std::string("Check of the partition table (the BIOS gives no disk size):"));
  for (const std::string& line : lines) screen.WriteLine("  " + line);
}

bool WriteImageFindings(Terminal& screen, const mbr::MbrImage& image, BiosDisk& disk, const DriveGeometry& drive) {
  // The geometry comes from the image, the size from the disk to be written: an entry at 2048 with
  // 1 000 000 sectors ends at 1 002 047 and is an error on a disk of 131 072 sectors.
  const std::vector<mbr::Finding> findings =
      mbr::CheckTable(image.Sector(), mbr::DiskFacts{image.Geometry(), BiosDiskSectors(disk, drive)});
  for (const mbr::Finding& f : findings) screen.WriteLine(mbr::FindingLine(f));
  return mbr::HasErrors(findings);
}

}  // namespace dos
