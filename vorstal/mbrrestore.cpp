#include "vorstal/mbrrestore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dos/argname.h"
#include "dos/dosfile.h"
#include "dos/dosname.h"
#include "dos/dostext.h"
#include "cli/tablefindings.h"
#include "mbr/mbrimage.h"

namespace dos {

namespace {

constexpr std::size_t kCodeBytes = 440;              // boot code, before the disk signature
constexpr std::size_t kTableStart = mbr::kTableOffset;  // entries and 0x55 0xAA to the end
constexpr uint8_t kProtectiveType = 0xEE;            // the MBR entry that guards a GPT

bool HasProtectiveEntry(const SectorBuffer& sector) {
  for (int k = 0; k < mbr::kEntryCount; ++k) {
    if (sector[kTableStart + static_cast<std::size_t>(k) * mbr::kEntrySize + 4] == kProtectiveType) return true;
  }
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

std::vector<uint8_t> ReadImageFile(const std::string& fileName) {
  const std::vector<std::string> spellings = DosNameMatches(fileName);
  if (spellings.size() > 1) {
    std::string names;
    for (const std::string& n : spellings) names += (names.empty() ? "" : ", ") + n;
    throw DosFileError(kFileNotFound, FileStep::Open,
                       "cannot open " + fileName + ": several files differ from it only in case: " + names);
  }
  return ReadFileStart(fileName, mbr::kImageSize);
}

// The disk's geometry and present sector as an image file, replaced as every
// save replaces its file.
void SaveUndoFile(const std::string& undoName, const DriveGeometry& drive, const SectorBuffer& present,
                  Terminal& screen) {
  const mbr::MbrImage undo = mbr::MbrImage::FromParts(drive.Geometry, present);
  DosFileWriter file(undoName);
  file.Write(undo.Bytes());
  file.Commit();
  screen.Write("Previous MBR saved to ");
  screen.WriteUtf8(undoName);
  screen.EndLine();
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
  // The GPT header begins with its signature "EFI PART".
  const bool gptHeader = lba1 && std::memcmp(lba1->data(), "EFI PART", 8) == 0;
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
  // What is wrong with the image's table is known before the user decides;
  // boot code alone leaves the disk's own table in place.
  if (parts.WritesTable()) WriteImageFindings(screen, fileName, disk, drive);
  screen.Write("Restore MBR to ");
  screen.WriteUtf8(fileName);
  screen.Write(" - Confirm (Y/N):");
  if (!Confirmed(screen)) return;

  // The whole image is in memory before the disk is touched; restoring the
  // undo file itself therefore keeps the present sector in its place.
  const auto image = mbr::MbrImage::FromFileBytes(ReadImageFile(fileName));
  if (parts.WritesTable()) {
    const auto expected = mbr::EncodeGeometry(drive.Geometry);
    if (!std::equal(expected.begin(), expected.end(), image->Bytes().begin())) {
      screen.WriteLine("The saved MBR does not match the characteristics of Drive " + IntToText(drive.Index, 0) +
                       "!");
      screen.Write("Restore anyway - Confirm (Y/N): ");
      if (!Confirmed(screen)) return;
    }
  }

  // Without the present sector there is neither a part to keep nor an undo file.
  SectorBuffer present{};
  if (!ReadMbr(disk, drive.Drive, present)) {
    screen.WriteLine("Error reading boot sector");
    return;
  }
  const SectorBuffer written = ComposeRestoredSector(present, image->Sector(), parts);
  if (parts.WritesTable()) {
    SectorBuffer lba1{};
    const bool read = ReadSector(disk, drive, 1, lba1);
    if (HidesGuidPartitionTable(present, read ? std::optional(lba1) : std::nullopt, written)) {
      screen.WriteLine("Drive " + IntToText(drive.Index, 0) +
                       " holds a GUID partition table, which the saved MBR would hide!");
      screen.Write("Restore anyway - Confirm (Y/N): ");
      if (!Confirmed(screen)) return;
    }
  }

  const std::string undoName = UndoFileName(fileName);
  SaveUndoFile(undoName, drive, present, screen);

  // Success is what the disk gives back, not what the write reported.
  const std::string which = "drive " + IntToText(drive.Index, 0);
  const std::string kept = "the previous MBR is saved in " + undoName;
  std::string fault;
  SectorBuffer readBack{};
  if (!WriteMbr(disk, drive.Drive, written)) {
    fault = "the MBR of " + which + " was not written; " + kept;
  } else if (!ReadMbr(disk, drive.Drive, readBack)) {
    fault = "the MBR of " + which + " cannot be read back; " + kept;
  } else if (readBack != written) {
    fault = "the MBR read back from " + which + " differs from the one written; " + kept;
  }
  if (!fault.empty()) {
    screen.WriteLine("Error writing MBR to disk!");
    if (diagnostics) diagnostics(fault);
    return;
  }
  screen.WriteLine("MBR successfully restored!");
}

}  // namespace dos
