#include "vorstal/mbrrestore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/tablefindings.h"
#include "dos/argname.h"
#include "dos/dosfile.h"
#include "dos/dosname.h"
#include "dos/dostext.h"
#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"
#include "mbr/partitiontypes.h"
#include "vorstal/chainplan.h"
#include "vorstal/diskchain.h"
#include "vorstal/restorefiles.h"

namespace dos {

namespace {

constexpr std::size_t kCodeBytes = 440;              // boot code, before the disk signature
constexpr std::size_t kTableStart = mbr::kTableOffset;  // entries and 0x55 0xAA to the end

bool HasProtectiveEntry(const SectorBuffer& sector) {
  for (int k = 1; k <= mbr::kEntryCount; ++k)
    if (mbr::PartitionEntry::FromBytes(mbr::SectorEntry(sector, k)).PartType == mbr::kProtectiveType) return true;
  return false;
}

// The answer is read once the question is on the screen; keys typed before
// it are dropped by the console.
bool Confirmed(Terminal& screen) {
  const int key = screen.ReadKey();
  const bool yes = key == 'y' || key == 'Y';
  screen.WriteLine(yes ? "YES" : "NO");
  return yes;
}

// The second question's form, after the line that says what is at stake.
bool RestoreAnyway(Terminal& screen) {
  screen.Write("Restore anyway - Confirm (Y/N): ");
  return Confirmed(screen);
}

// A line with a file name in it: the name is UTF-8, the rest CP437.
void WriteNamed(Terminal& screen, std::string_view before, const std::string& name, std::string_view after) {
  screen.Write(before);
  screen.WriteUtf8(name);
  screen.Write(after);
  screen.EndLine();
}

// The header fields in which the image and the disk differ, both ways:
// "Saved MBR: cylinders 1024, heads 255; Drive 0: cylinders 130, heads 16".
std::string GeometryDifference(const mbr::DiskGeometry& saved, const mbr::DiskGeometry& disk, int16_t index) {
  const struct {
    const char* name;
    uint16_t mbr::DiskGeometry::*field;
  } fields[] = {{"cylinders", &mbr::DiskGeometry::Cylinders},
                {"heads", &mbr::DiskGeometry::Heads},
                {"sectors per track", &mbr::DiskGeometry::SectorsPerTrack},
                {"bytes per sector", &mbr::DiskGeometry::BytesPerSector}};
  std::string image, drive;
  for (const auto& f : fields) {
    if (saved.*f.field == disk.*f.field) continue;
    const std::string comma = image.empty() ? "" : ", ";
    image += comma + f.name + " " + std::to_string(saved.*f.field);
    drive += comma + f.name + " " + std::to_string(disk.*f.field);
  }
  return "Saved MBR: " + image + "; Drive " + IntToText(index, 0) + ": " + drive;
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

// The sectors a chain restore replaces, beside the undo file, so that
// restoring the undo file brings the whole previous state back.
void SaveUndoChain(const std::string& name, const mbr::ChainFile& undo, Terminal& screen) {
  DosFileWriter file(name);
  file.Write(mbr::EncodeChainFile(undo));
  file.Commit();
  WriteNamed(screen, "Previous EBRs saved to ", name, "");
}

// A new undo file must not keep the chain file of an earlier undo file of
// that name: restoring it would write those sectors back.
void RemoveStaleUndoChain(const std::string& name) {
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return;
  const int err = errno;
  throw DosFileError(DosErrorFromErrno(err, FileStep::Create, name), FileStep::Create,
                     "cannot remove " + name + ", the chain file of an earlier undo file: " + std::strerror(err));
}

// Two names of one file: the same path, or one file reached both ways.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// What the restore does with the chain file beside the image.
struct ChainDecision {
  ChainRead Read;
  bool Write = false;  // the chain is restored after sector 0
  bool Refused = false;  // there is one, but sector 0 goes alone (after a question)
};

ChainDecision DecideChain(const std::string& fileName, const std::string& composedName, const mbr::MbrImage& image,
                          const DriveGeometry& drive, Terminal& screen) {
  ChainDecision d;
  d.Read = ReadChainBeside(fileName, composedName);
  if (d.Read.Name.empty()) return d;
  std::optional<std::string> refusal =
      d.Read.Chain ? ChainRefusal(*d.Read.Chain, image.Sector(), drive) : std::optional(d.Read.Problem);
  if (refusal) {
    d.Refused = true;
    WriteNamed(screen, "", d.Read.Name, " is not restored: " + *refusal);
  } else {
    d.Write = true;
    const std::size_t records = d.Read.Chain->Records.size();
    WriteNamed(screen, "", d.Read.Name,
               " holds the chain of " + LogicalPartitionCount(LinkedLogicalPartitions(*d.Read.Chain, image.Sector())) +
                   " (" + std::to_string(records) + (records == 1 ? " sector" : " sectors") +
                   "), restored after the MBR");
  }
  return d;
}

// The sectors the chain replaces, read before the write. Nothing of the
// chain is written when one cannot be kept in the undo file, and a sector
// that holds anything but zeros or an EBR is asked about.
std::optional<std::vector<SectorBuffer>> ReadReplacedSectors(const mbr::ChainFile& chain, BiosDisk& disk,
                                                             const DriveGeometry& drive, const std::string& chainName,
                                                             Terminal& screen, bool& asked, bool& yes) {
  std::vector<SectorBuffer> present;
  std::string data;
  for (const mbr::ChainLink& record : chain.Records) {
    SectorBuffer sector{};
    if (!ReadSectorAt(disk, drive, record.Table, sector)) {
      screen.WriteLine("Sector " + std::to_string(record.Table) + " of drive " + IntToText(drive.Index, 0) +
                       " cannot be read, so it cannot be kept for undoing!");
      return std::nullopt;
    }
    if (ClassifyPresent(sector) == PresentContent::Data && sector != record.Sector)
      data += (data.empty() ? "" : ", ") + std::to_string(record.Table);
    present.push_back(sector);
  }
  if (!data.empty()) {
    WriteNamed(screen,
               "Drive " + IntToText(drive.Index, 0) + " holds data that is no EBR in sector" +
                   (data.find(',') == std::string::npos ? " " : "s ") + data + ", which ",
               chainName, " would overwrite!");
    asked = true;
    yes = RestoreAnyway(screen);
  }
  return present;
}

// Writes sector 0 and reads it back; the fault for standard error, else empty.
std::string WriteSectorZero(BiosDisk& disk, const DriveGeometry& drive, const SectorBuffer& present,
                            const SectorBuffer& written, const std::string& kept) {
  const std::string which = "drive " + IntToText(drive.Index, 0);
  SectorBuffer readBack{};
  if (!WriteMbr(disk, drive.Drive, written)) {
    // A write reported as failed may still have reached the disk (its flush
    // failed): only a sector that reads back as it was is known unwritten.
    if (ReadMbr(disk, drive.Drive, readBack) && readBack == present)
      return "the MBR of " + which + " was not written; " + kept;
    return "the write of the MBR to " + which +
           " could not be confirmed: sector 0 may hold the new MBR or the previous one; " + kept;
  }
  if (!ReadMbr(disk, drive.Drive, readBack)) return "the MBR of " + which + " cannot be read back; " + kept;
  if (readBack != written) return "the MBR read back from " + which + " differs from the one written; " + kept;
  return {};
}

// Writes each EBR of the chain in its order, each read back; stops at the first fault.
std::string WriteChain(BiosDisk& disk, const DriveGeometry& drive, const mbr::ChainFile& chain,
                       const std::string& kept) {
  SectorBuffer readBack{};
  for (const mbr::ChainLink& record : chain.Records) {
    const std::string at =
        "the EBR at sector " + std::to_string(record.Table) + " of drive " + IntToText(drive.Index, 0);
    if (!WriteSectorAt(disk, drive, record.Table, record.Sector))
      return at + " was not written or could not be confirmed; " + kept;
    if (!ReadSectorAt(disk, drive, record.Table, readBack)) return at + " cannot be read back; " + kept;
    if (readBack != record.Sector) return at + " read back differs from the one written; " + kept;
  }
  return {};
}

}  // namespace

SectorBuffer ComposeRestoredSector(const SectorBuffer& present, std::span<const uint8_t, kSectorBytes> image,
                                   RestoreParts parts) {
  SectorBuffer sector = present;
  const auto copy = [&](std::size_t from, std::size_t to) {
    std::copy(image.begin() + static_cast<std::ptrdiff_t>(from), image.begin() + static_cast<std::ptrdiff_t>(to),
              sector.begin() + static_cast<std::ptrdiff_t>(from));
  };
  if (parts.Whole()) {
    copy(0, kSectorBytes);
  } else {
    if (parts.Code) copy(0, kCodeBytes);
    if (parts.Table) copy(kTableStart, kSectorBytes);
  }
  return sector;
}

bool HidesGuidPartitionTable(const SectorBuffer& present, const std::optional<SectorBuffer>& lba1,
                             const SectorBuffer& written) {
  // The GPT header begins with its signature "EFI PART"; a sector 1 that
  // cannot be read may hold one.
  const bool gptHeader = !lba1 || std::memcmp(lba1->data(), "EFI PART", 8) == 0;
  return (gptHeader || HasProtectiveEntry(present)) && !HasProtectiveEntry(written);
}

std::string UndoFileName(const std::string& imageFile) {
  // Restoring the undo file must not replace it before the write: if the
  // write then failed, the sector it held would be gone from every file. Its
  // own undo file is therefore the RED ("redo") file, whose undo is UND again.
  const std::size_t slash = imageFile.rfind('/');
  const std::size_t dot = imageFile.rfind('.');
  const bool isUndo = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                      imageFile.size() - dot == 4 && (imageFile[dot + 1] | 0x20) == 'u' &&
                      (imageFile[dot + 2] | 0x20) == 'n' && (imageFile[dot + 3] | 0x20) == 'd';
  const std::string_view extension = isUndo ? "RED" : "UND";
  return ApplyNameRule(imageFile, [extension](std::string_view n) { return ChangeExtension(n, extension); });
}

void RestoreMbr(const std::string& composedName, RestoreParts parts, BiosDisk& disk, const DriveGeometry& drive,
                Terminal& screen, const LineWriter& diagnostics) {
  // The file is looked up as DOS would, without regard to case, and the
  // question names the file that will be read.
  const std::string fileName = FindDosName(composedName);
  // The image is read once, before the user decides: what is wrong with its
  // table, and the chain file beside it, are known before the question, and
  // the sector written is the one judged. Boot code alone leaves the disk's
  // own table and chain in place.
  const ImageRead read = ReadRestoreImage(fileName);
  bool tableErrors = false;
  ChainDecision chain;
  if (read.Image && parts.WritesTable()) {
    tableErrors = WriteImageFindings(screen, *read.Image, disk, drive);
    chain = DecideChain(fileName, composedName, *read.Image, drive, screen);
  }
  // Some names ("X.UND.MBR") give an undo file the name of a file restored
  // from; replacing it would lose the very backup being restored.
  const std::string undoName = UndoFileName(fileName);
  const std::string undoChainName = mbr::ChainFileName(undoName);
  for (const std::string& undo : {undoName, undoChainName}) {
    for (const std::string& source : {fileName, chain.Read.Name}) {
      if (source.empty() || !SameFile(undo, source)) continue;
      screen.WriteUtf8(fileName);
      screen.Write(" cannot be restored under this name: its undo file ");
      screen.WriteUtf8(undo);
      WriteNamed(screen, " would replace ", source, "; nothing was written!");
      return;
    }
  }
  screen.Write("Restore MBR to ");
  screen.WriteUtf8(fileName);
  screen.Write(" - Confirm (Y/N):");
  if (!Confirmed(screen)) return;
  // A file error is reported where a restore has always reported it, after
  // the first answer; the disk is untouched.
  if (read.Error) throw *read.Error;
  const mbr::MbrImage& image = *read.Image;
  // Read again, it must be what was judged: another file put in its place
  // while the question waited is not written.
  const std::vector<uint8_t> again = ReadImageBytes(fileName);
  const auto changed = [&](const std::string& name) {
    WriteNamed(screen, "", name, " changed while the question waited; nothing was written!");
  };
  if (!std::equal(again.begin(), again.end(), image.Bytes().begin(), image.Bytes().end())) return changed(fileName);
  if (chain.Write && ReadChainBytes(chain.Read.Name) != chain.Read.Bytes) return changed(chain.Read.Name);

  if (tableErrors) {
    screen.WriteLine("The partition table of the saved MBR has errors!");
    if (!RestoreAnyway(screen)) return;
  }
  if (parts.WritesTable()) {
    const auto expected = mbr::EncodeGeometry(drive.Geometry);
    if (!std::equal(expected.begin(), expected.end(), image.Bytes().begin())) {
      screen.WriteLine("The saved MBR does not match the characteristics of Drive " + IntToText(drive.Index, 0) +
                       "!");
      screen.WriteLine(GeometryDifference(image.Geometry(), drive.Geometry, drive.Index));
      if (!RestoreAnyway(screen)) return;
    }
  }
  if (chain.Refused) {
    WriteNamed(screen, "Only the MBR would be restored, without the logical partitions of ", chain.Read.Name, "!");
    if (!RestoreAnyway(screen)) return;
  }

  // Without the present sector there is neither a part to keep nor an undo file.
  SectorBuffer present{};
  if (!ReadMbr(disk, drive.Drive, present)) {
    screen.WriteLine("Error reading boot sector");
    return;
  }
  const SectorBuffer written = ComposeRestoredSector(present, image.Sector(), parts);
  if (parts.WritesTable()) {
    SectorBuffer lba1{};
    const bool read1 = ReadSector(disk, drive, 1, lba1);
    if (HidesGuidPartitionTable(present, read1 ? std::optional(lba1) : std::nullopt, written)) {
      if (read1 || HasProtectiveEntry(present)) {
        screen.WriteLine("Drive " + IntToText(drive.Index, 0) +
                         " holds a GUID partition table, which the saved MBR would hide!");
      } else {
        screen.WriteLine("Sector 1 of drive " + IntToText(drive.Index, 0) +
                         " cannot be read: it may hold a GUID partition table, which the saved MBR would hide!");
      }
      if (!RestoreAnyway(screen)) return;
    }
  }

  // The chain's sectors as they are now, for the undo file.
  std::vector<SectorBuffer> replaced;
  if (chain.Write) {
    bool asked = false, yes = false;
    auto sectors = ReadReplacedSectors(*chain.Read.Chain, disk, drive, chain.Read.Name, screen, asked, yes);
    if (asked && !yes) return;
    if (!sectors) {
      WriteNamed(screen, "Only the MBR would be restored, without the logical partitions of ", chain.Read.Name, "!");
      if (!RestoreAnyway(screen)) return;
      chain.Write = false;
    } else {
      replaced = std::move(*sectors);
    }
  }

  // The earlier undo file's chain goes first: whatever fails later, the new
  // undo file is never paired with sectors of another state.
  RemoveStaleUndoChain(undoChainName);
  SaveUndoFile(undoName, drive, present, screen);
  if (chain.Write) SaveUndoChain(undoChainName, UndoChain(*chain.Read.Chain, replaced, present), screen);

  // Success is what the disk gives back, not what the write reported.
  std::string fault = WriteSectorZero(disk, drive, present, written, "the previous MBR is saved in " + undoName);
  if (!fault.empty()) {
    screen.WriteLine("Error writing MBR to disk!");
    if (diagnostics) diagnostics(fault);
    return;
  }
  if (chain.Write) {
    fault = WriteChain(disk, drive, *chain.Read.Chain,
                       "sector 0 holds the restored MBR; the previous MBR and EBRs are saved in " + undoName + " and " +
                           undoChainName);
    if (!fault.empty()) {
      screen.WriteLine("Error writing the logical partitions to disk!");
      if (diagnostics) diagnostics(fault);
      return;
    }
  }
  screen.WriteLine("MBR successfully restored!");
  if (chain.Write)
    WriteNamed(screen,
               LogicalPartitionCount(LinkedLogicalPartitions(*chain.Read.Chain, image.Sector())) + " restored from ",
               chain.Read.Name, "");
}

}  // namespace dos
