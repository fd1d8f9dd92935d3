/*
 * Decides which copies of a disk's GPT are worth saving, words the lines that report it, and
 * writes the file. ReadGptSave collects the disk size and the table and hands them to PlanGptSave,
 * whose GptSave result later goes to WriteGptSave. A result without a File still carries lines to
 * show, while nullopt means there is nothing to say.
 */
#include "vorstal/gptsave.h"

#include <sys/stat.h>

#include "cli/gptfindings.h"
#include "cli/tablefindings.h"
#include "dos/dosfile.h"
#include "mbr/imagefingerprint.h"
#include "mbr/partitiontypes.h"

namespace dos {

namespace {

// Tests the signature alone, so a damaged header still counts and gets reported instead of passed
// over.
bool Signed(const std::optional<mbr::GptCopy>& copy) { return copy && mbr::HasGptSignature(copy->Header); }

}  // namespace

std::optional<GptSave> PlanGptSave(const mbr::GptReading& gpt, const SectorBuffer& mbrSector, uint64_t diskSectors,
                                   const std::string& imageName, std::span<const uint8_t> imageBytes) {
  // A backup header by itself may be a leftover on a disk since partitioned without GPT, so it
  // counts only when the MBR has a protective entry.
  if (!Signed(gpt.Primary) && !(mbr::HasProtectiveEntry(mbrSector) && Signed(gpt.Backup))) return std::nullopt;
  GptSave save;
  save.FileName = mbr::GptFileName(imageName);
  mbr::GptFile file;
  file.SectorSize = kSectorBytes;
  file.DiskSectors = diskSectors;
  // PlanGptRestore compares this with the fingerprint of the image and refuses a file saved with
  // another one.
  file.Fingerprint = mbr::FingerprintOf(imageBytes);
  // Either stores the copy or adds a line saying why not. The line names the copy's own header
  // sector, or the usual place when there is no copy: for a backup on a disk of 1000 sectors, 999.
  const auto take = [&](const char* which, const std::optional<mbr::GptCopy>& copy, mbr::GptProblem problem,
                        uint64_t place, std::optional<mbr::GptCopy>& into) {
    if (copy && problem == mbr::GptProblem::None) {
      into = copy;
      return;
    }
    save.Lines.push_back(std::string("The ") + which + " GUID partition table at sector " +
                         std::to_string(copy ? copy->HeaderLba : place) + " is not saved: " +
                         mbr::GptProblemText(problem));
  };
  take("primary", gpt.Primary, gpt.PrimaryProblem, 1, file.Primary);
  take("backup", gpt.Backup, gpt.BackupProblem, diskSectors - 1, file.Backup);
  if (!file.Primary && !file.Backup) {
    // lstat does not follow links, so even a dangling link of that name is reported as an earlier
    // file.
    struct stat st {};
    save.Lines.push_back("No intact copy of the GUID partition table: no GPT file saved" +
                         (::lstat(save.FileName.c_str(), &st) == 0
                              ? "; " + save.FileName + " of an earlier save is left as it was"
                              : std::string()));
    return save;
  }
  const std::size_t partitions = mbr::GptPartitions(file.Primary ? *file.Primary : *file.Backup).size();
  save.Lines.push_back("GUID partition table with " + std::to_string(partitions) + " partition" +
                       (partitions == 1 ? "" : "s") + " saved to " + save.FileName);
  // Moved only now, since the partition count above still reads the copies in it.
  save.File = std::move(file);
  return save;
}

std::optional<GptSave> ReadGptSave(BiosDisk& disk, const DriveGeometry& drive, const SectorBuffer& mbrSector,
                                   const std::string& imageName, std::span<const uint8_t> imageBytes) {
  const std::optional<uint64_t> sectors = BiosDiskSectors(disk, drive);
  const std::optional<mbr::GptReading> gpt = ReadDiskGpt(disk, drive, sectors);
  if (!gpt) {
    // Without the extensions (or the disk's size) the GPT cannot be read by
    // LBA; a header at sector 1 is still said, so that nobody takes the image
    // for the whole backup.
    SectorBuffer sector1{};
    // An unreadable sector 1 is treated like one without a signature: no line is shown.
    if (!ReadSector(disk, drive, 1, sector1) || !mbr::HasGptSignature(sector1)) return std::nullopt;
    return GptSave{mbr::GptFileName(imageName), std::nullopt,
                   {"The disk holds a GUID partition table, which cannot be read without the BIOS extensions and "
                    "the disk's size: no GPT file saved"}};
  }
  // Dereferencing the size relies on ReadDiskGpt giving no reading when the size is unknown.
  return PlanGptSave(*gpt, mbrSector, *sectors, imageName, imageBytes);
}

void WriteGptSave(const GptSave& save) {
  // Returning before the writer exists leaves an earlier file of that name alone, as the line from
  // PlanGptSave says.
  if (!save.File) return;
  DosFileWriter file(save.FileName);
  file.Write(mbr::EncodeGptFile(*save.File));
  file.Commit();
}

}  // namespace dos
