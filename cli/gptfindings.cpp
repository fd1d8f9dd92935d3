/*
 * Connects the BIOS disk to the GPT code: the extended sector reads become a callback for the GPT
 * reader, and the findings of the check become lines of text.
 */
#include "cli/gptfindings.h"

#include "mbr/gptcheck.h"

namespace dos {

std::optional<mbr::GptReading> ReadDiskGpt(BiosDisk& disk, const DriveGeometry& drive,
                                           std::optional<uint64_t> diskSectors) {
  if (!drive.Extensions || !diskSectors) return std::nullopt;
  // Holds disk and drive by reference, so it must not outlive this call.
  const auto read = [&](uint64_t lba, uint32_t count, uint8_t* out) {
    return disk.ReadSectorsLba(drive.Drive, lba, count, out);
  };
  return mbr::ReadGpt(read, *diskSectors, kSectorBytes);
}

std::vector<std::string> GptFindingLines(const mbr::GptReading& gpt, const SectorBuffer& mbrSector,
                                         uint64_t diskSectors) {
  std::vector<std::string> lines;
  for (const mbr::GptFinding& f : mbr::CheckGpt(gpt, mbrSector, diskSectors)) lines.push_back(mbr::GptFindingLine(f));
  return lines;
}

}  // namespace dos
