#include "vorstal/mbrrestore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/gptfindings.h"
#include "cli/runfiles.h"
#include "dos/argname.h"
#include "dos/dosfile.h"
#include "dos/dosname.h"
#include "dos/dostext.h"
#include "mbr/ebrchainfile.h"
#include "mbr/gptfile.h"
#include "mbr/mbrimage.h"
#include "vorstal/chainplan.h"
#include "vorstal/diskchain.h"
#include "vorstal/restorefiles.h"
#include "vorstal/restoreplan.h"

namespace dos {

namespace {

// The answer is read once the question is on the screen; keys typed before
// it are dropped by the console.
bool Confirmed(Terminal& screen) {
  const int key = screen.ReadKey();
  const bool yes = key == 'y' || key == 'Y';
  screen.WriteLine(yes ? "YES" : "NO");
  return yes;
}

// A plan's line: text in CP437, the names in UTF-8; without its line end.
void WritePieces(Terminal& screen, const PlanLine& line) {
  for (std::size_t i = 0; i < line.Pieces.size(); ++i) {
    if (i % 2 == 0) screen.Write(line.Pieces[i]);
    else screen.WriteUtf8(line.Pieces[i]);
  }
}

void WriteLine(Terminal& screen, const PlanLine& line) {
  WritePieces(screen, line);
  screen.EndLine();
}

void WriteNamed(Terminal& screen, std::string_view before, const std::string& name, std::string_view after) {
  WriteLine(screen, PlanLine{{std::string(before), name, std::string(after)}});
}

// The disk's geometry and present sector as an image file, replaced as every
// save replaces its file.
void SaveUndoFile(const std::string& undoName, const DriveGeometry& drive, const SectorBuffer& present,
                  Terminal& screen) {
  const mbr::MbrImage undo = mbr::MbrImage::FromParts(drive.Geometry, present);
  DosFileWriter file(undoName);
  file.Write(undo.Bytes());
  file.Commit();
  WriteNamed(screen, "Previous MBR saved to ", undoName, "");
}

// Every sector beyond sector 0 that the restore replaces, beside the undo
// file, so that restoring the undo file brings the whole previous state back.
void SaveUndoSectors(const std::string& name, const mbr::ChainFile& undo, bool ebrs, Terminal& screen) {
  DosFileWriter file(name);
  file.Write(mbr::EncodeChainFile(undo));
  file.Commit();
  WriteNamed(screen, ebrs ? "Previous EBRs saved to " : "Previous sectors saved to ", name, "");
}

// A new undo file must not keep the companion of an earlier undo file of
// that name: restoring it would write those sectors back (or, a GPT file,
// would stop the undo file's restore).
void RemoveStaleUndoCompanion(const std::string& name, const char* what = "the chain file") {
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return;
  const int err = errno;
  throw DosFileError(DosErrorFromErrno(err, FileStep::Create, name), FileStep::Create,
                     "cannot remove " + name + ", " + what + " of an earlier undo file: " + std::strerror(err));
}

// Two names of one file: the same path, or one file reached both ways.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Writes sector 0 and reads it back; the fault for standard error, else empty.
std::string WriteSectorZero(BiosDisk& disk, const DriveGeometry& drive, const SectorWrite& w, const std::string& kept) {
  const std::string which = "drive " + IntToText(drive.Index, 0);
  SectorBuffer readBack{};
  if (!WriteMbr(disk, drive.Drive, w.Bytes)) {
    // A write reported as failed may still have reached the disk (its flush
    // failed): only a sector that reads back as it was is known unwritten.
    if (ReadMbr(disk, drive.Drive, readBack) && readBack == w.Present)
      return "the MBR of " + which + " was not written; " + kept;
    return "the write of the MBR to " + which +
           " could not be confirmed: sector 0 may hold the new MBR or the previous one; " + kept;
  }
  if (!ReadMbr(disk, drive.Drive, readBack)) return "the MBR of " + which + " cannot be read back; " + kept;
  if (readBack != w.Bytes) return "the MBR read back from " + which + " differs from the one written; " + kept;
  return {};
}

// Writes one sector beyond sector 0 and reads it back; the fault, else empty.
std::string WriteOneSector(BiosDisk& disk, const DriveGeometry& drive, const SectorWrite& w, const std::string& kept) {
  const std::string at = std::string(w.Role == SectorRole::Ebr ? "the EBR at sector " : "sector ") +
                         std::to_string(w.Lba) + " of drive " + IntToText(drive.Index, 0);
  SectorBuffer readBack{};
  if (!WriteSectorAt(disk, drive, w.Lba, w.Bytes)) return at + " was not written or could not be confirmed; " + kept;
  if (!ReadSectorAt(disk, drive, w.Lba, readBack)) return at + " cannot be read back; " + kept;
  if (readBack != w.Bytes) return at + " read back differs from the one written; " + kept;
  return {};
}

// What the restore reads before it decides: the image, the chain and boot
// repair files beside it, and the disk's present sectors the writes would replace.
RestoreReads ReadForRestore(const std::string& fileName, const std::string& composedName, RestoreParts parts,
                            BiosDisk& disk, const DriveGeometry& drive, std::optional<DosFileError>& imageError) {
  RestoreReads r;
  r.ImageName = fileName;
  ImageRead read = ReadRestoreImage(fileName);
  r.Image = std::move(read.Image);
  imageError = std::move(read.Error);
  r.Parts = parts;
  r.Drive = drive;
  r.DiskName = disk.DiskName(drive.Drive);
  // Boot code alone leaves the disk's own table, chain and GPT in place.
  if (r.Image && parts.WritesTable()) {
    r.Chain = ReadChainBeside(fileName, composedName);
    r.Gpt = ReadGptBeside(fileName, composedName);
  }
  if (r.Gpt.File) r.PresentGpt = ReadDiskGpt(disk, drive, drive.Extensions ? std::optional(drive.DiskSectors) : std::nullopt);
  // The boot sectors of the volumes go back with the whole sector 0 alone.
  if (r.Image && parts.Whole()) r.BootRepair = ReadBootRepairBeside(fileName, composedName);
  SectorBuffer sector{};
  if (ReadMbr(disk, drive.Drive, sector)) r.PresentMbr = sector;
  if (r.Image && parts.WritesTable() && ReadSector(disk, drive, 1, sector)) r.SectorOne = sector;
  for (const uint64_t lba : RestoreSectorsToRead(r))
    if (ReachOf(drive, lba) == SectorReach::Reachable && ReadSectorAt(disk, drive, lba, sector)) r.Present[lba] = sector;
  r.UndoName = UndoFileName(fileName);
  r.UndoCompanionName = mbr::ChainFileName(r.UndoName);
  for (const std::string& undo : {r.UndoName, r.UndoCompanionName, mbr::GptFileName(r.UndoName)}) {
    for (const std::string& source : {fileName, r.Chain.Name, r.Gpt.Name, r.BootRepair.Name}) {
      if (!r.UndoClash && !source.empty() && SameFile(undo, source)) r.UndoClash = std::pair(undo, source);
    }
  }
  return r;
}

// After the first yes: a file error is reported where a restore has always
// reported it, and each file written from must read as it was judged
// (another file put in its place while the question waited is not written).
bool FilesUnchanged(const RestoreReads& r, const RestorePlan& plan, const std::optional<DosFileError>& imageError,
                    Terminal& screen) {
  if (imageError) throw *imageError;
  for (const std::string& name : plan.CheckedFiles) {
    bool same = true;
    if (name == r.ImageName) {
      const std::vector<uint8_t> again = ReadImageBytes(name);
      same = std::equal(again.begin(), again.end(), r.Image->Bytes().begin(), r.Image->Bytes().end());
    } else if (name == r.Chain.Name) {
      same = ReadChainBytes(name) == r.Chain.Bytes;
    } else if (name == r.Gpt.Name) {
      same = ReadGptBytes(name) == r.Gpt.Bytes;
    } else if (name == r.BootRepair.Name) {
      same = ReadBootRepairBytes(name) == r.BootRepair.Bytes;
    }
    if (!same) {
      WriteNamed(screen, "", name, " changed while the question waited; nothing was written!");
      return false;
    }
  }
  return true;
}

}  // namespace

void RestoreMbr(const std::string& composedName, RestoreParts parts, BiosDisk& disk, const DriveGeometry& drive,
                Terminal& screen, const LineWriter& diagnostics) {
  // The file is looked up as DOS would, without regard to case, and the
  // question names the file that will be read. Everything is read once,
  // before the user decides: what is shown and what is written both come
  // from these reads.
  const std::string fileName = FindDosName(composedName);
  std::optional<DosFileError> imageError;
  const RestoreReads reads = ReadForRestore(fileName, composedName, parts, disk, drive, imageError);
  const RestorePlan plan = PlanRestore(reads);

  for (const PlanStep& step : plan.Steps) {
    for (const PlanLine& line : step.Lines) WriteLine(screen, line);
    if (step.What == PlanStep::Kind::Stop) return;
    if (step.What != PlanStep::Kind::Ask) continue;
    WritePieces(screen, step.Prompt);
    if (!Confirmed(screen)) return;
    if (step.ChecksFiles && !FilesUnchanged(reads, plan, imageError, screen)) return;
  }
  if (plan.Writes.empty()) return;

  // The undo files first, the earlier undo file's companion before anything:
  // whatever fails later, the new undo file is never paired with sectors of
  // another state.
  const std::optional<mbr::ChainFile> undoSectors = UndoSectors(plan.Writes);
  const bool ebrs = std::all_of(plan.Writes.begin() + 1, plan.Writes.end(),
                                [](const SectorWrite& w) { return w.Role == SectorRole::Ebr; });
  RemoveStaleUndoCompanion(reads.UndoCompanionName);
  RemoveStaleUndoCompanion(mbr::GptFileName(reads.UndoName), "the GPT file");
  SaveUndoFile(reads.UndoName, drive, plan.Writes.front().Present, screen);
  if (undoSectors) SaveUndoSectors(reads.UndoCompanionName, *undoSectors, ebrs, screen);

  // Success is what the disk gives back, not what the write reported.
  std::string fault =
      WriteSectorZero(disk, drive, plan.Writes.front(), "the previous MBR is saved in " + reads.UndoName);
  if (!fault.empty()) {
    screen.WriteLine("Error writing MBR to disk!");
    if (diagnostics) diagnostics(fault);
    return;
  }
  const std::string kept = std::string("sector 0 holds the restored MBR; the previous MBR and ") +
                           (ebrs ? "EBRs" : "sectors") + " are saved in " + reads.UndoName + " and " +
                           reads.UndoCompanionName;
  for (std::size_t i = 1; i < plan.Writes.size(); ++i) {
    fault = WriteOneSector(disk, drive, plan.Writes[i], kept);
    if (fault.empty()) continue;
    const SectorRole role = plan.Writes[i].Role;
    screen.WriteLine(role == SectorRole::Ebr   ? std::string("Error writing the logical partitions to disk!")
                     : role == SectorRole::Gpt ? std::string("Error writing the GUID partition table to disk!")
                                               : "Error writing sector " + std::to_string(plan.Writes[i].Lba) + " to disk!");
    if (diagnostics) diagnostics(fault);
    return;
  }
  screen.WriteLine("MBR successfully restored!");
  for (const PlanLine& line : plan.Done) WriteLine(screen, line);
}

}  // namespace dos
