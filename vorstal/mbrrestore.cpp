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
#include "vorstal/restoremark.h"
#include "vorstal/undopair.h"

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

// A new undo file must not keep a GPT file of an earlier undo file of that
// name: it would stop the undo file's restore.
void RemoveStaleUndoCompanion(const std::string& name, const char* what) {
  RemoveToolFile(name, std::string(what) + " of an earlier undo file");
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

// Writes the sectors beyond sector 0 in order, flushes the disk once, and
// reads each back; the fault for standard error, else empty. `failed` gets
// the write that failed (the first when the flush or a read-back did).
std::string WriteFurtherSectors(BiosDisk& disk, const DriveGeometry& drive, std::span<const SectorWrite> writes,
                                const std::string& kept, std::size_t& failed) {
  const std::string which = " of drive " + IntToText(drive.Index, 0);
  const auto at = [&](const SectorWrite& w) {
    return std::string(w.Role == SectorRole::Ebr ? "the EBR at sector " : "sector ") + std::to_string(w.Lba) + which;
  };
  for (failed = 0; failed < writes.size(); ++failed)
    if (!WriteSectorAt(disk, drive, writes[failed].Lba, writes[failed].Bytes, SectorFlush::Deferred))
      return at(writes[failed]) + " was not written or could not be confirmed; " + kept;
  failed = 0;
  if (!disk.Flush(drive.Drive))
    return "the sectors written after the MBR to drive " + IntToText(drive.Index, 0) +
           " could not be flushed to the disk; " + kept;
  SectorBuffer readBack{};
  for (failed = 0; failed < writes.size(); ++failed) {
    const SectorWrite& w = writes[failed];
    if (!ReadSectorAt(disk, drive, w.Lba, readBack)) return at(w) + " cannot be read back; " + kept;
    if (readBack != w.Bytes) return at(w) + " read back differs from the one written; " + kept;
  }
  return {};
}

// "A restore of D.MBR was interrupted: drive 0 may hold part of it; D.UND brings the disk back".
PlanLine InterruptedLine(const InterruptedRestore& i) {
  return PlanLine{{i.Image.empty() ? "A restore was interrupted" : "A restore of ", i.Image,
                   i.Image.empty() ? "" : " was interrupted", "", ": the disk may hold part of it; ", i.Undo,
                   " brings the disk back"}};
}

// What the restore reads before it decides: the image, the chain file beside
// it, and the disk's present sectors the writes would replace.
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
      // A file that cannot be read again did not change: it says why.
      const ChainBytesRead again = ReadChainBytes(name);
      if (!again.Error.empty()) {
        WriteNamed(screen, "", name, " cannot be read again: " + again.Error + "; nothing was written!");
        return false;
      }
      same = again.Bytes == r.Chain.Bytes;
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
  // A restore of this image that did not end: restoring it again would
  // replace the undo image that brings the disk back.
  const std::optional<InterruptedRestore> interrupted = InterruptedRestoreOf(fileName);
  if (interrupted) {
    WriteLine(screen, InterruptedLine(*interrupted));
    if (interrupted->Undo != fileName) {
      WriteLine(screen, PlanLine{{"", fileName, " is not restored until ", interrupted->Undo, " is restored (or ",
                                  RestoreMarkName(interrupted->Undo), " removed); nothing was written!"}});
      return;
    }
  }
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

  // The undo files first, as a pair: whatever fails later, the new undo
  // image is never paired with sectors of another state.
  const std::optional<mbr::ChainFile> undoSectors = UndoSectors(plan.Writes);
  const bool ebrs = std::all_of(plan.Writes.begin() + 1, plan.Writes.end(),
                                [](const SectorWrite& w) { return w.Role == SectorRole::Ebr; });
  RemoveStaleUndoCompanion(mbr::GptFileName(reads.UndoName), "the GPT file");
  const mbr::MbrImage undo = mbr::MbrImage::FromParts(drive.Geometry, plan.Writes.front().Present);
  ReplaceUndoPair(reads.UndoName, undo.Bytes(), reads.UndoCompanionName, undoSectors);
  WriteNamed(screen, "Previous MBR saved to ", reads.UndoName, "");
  if (undoSectors)
    WriteNamed(screen, ebrs ? "Previous EBRs saved to " : "Previous sectors saved to ", reads.UndoCompanionName, "");
  // More than one sector: until the last is read back the disk may hold
  // part of the restore, which the mark tells the next run.
  const bool marked = plan.Writes.size() > 1;
  if (marked) SetRestoreMark(reads.UndoName, fileName);

  // Success is what the disk gives back, not what the write reported.
  std::string fault =
      WriteSectorZero(disk, drive, plan.Writes.front(), "the previous MBR is saved in " + reads.UndoName);
  if (!fault.empty()) {
    screen.WriteLine("Error writing MBR to disk!");
    if (diagnostics) diagnostics(fault);
    // A sector 0 known unwritten leaves the disk as it was.
    if (marked && fault.find(" was not written; ") != std::string::npos) ClearRestoreMark(reads.UndoName);
    return;
  }
  const std::string kept = std::string("sector 0 holds the restored MBR; the previous MBR and ") +
                           (ebrs ? "EBRs" : "sectors") + " are saved in " + reads.UndoName + " and " +
                           reads.UndoCompanionName;
  std::size_t failed = 0;
  fault = WriteFurtherSectors(disk, drive, std::span(plan.Writes).subspan(1), kept, failed);
  if (!fault.empty()) {
    const SectorWrite& w = plan.Writes[1 + failed];
    screen.WriteLine(w.Role == SectorRole::Ebr   ? std::string("Error writing the logical partitions to disk!")
                     : w.Role == SectorRole::Gpt ? std::string("Error writing the GUID partition table to disk!")
                                                 : "Error writing sector " + std::to_string(w.Lba) + " to disk!");
    if (diagnostics) diagnostics(fault);
    return;
  }
  if (marked) ClearRestoreMark(reads.UndoName);
  // The undo image restored whole: the disk is back where its mark said.
  if (interrupted && interrupted->Undo == fileName) ClearRestoreMark(fileName);
  screen.WriteLine("MBR successfully restored!");
  for (const PlanLine& line : plan.Done) WriteLine(screen, line);
}

}  // namespace dos
