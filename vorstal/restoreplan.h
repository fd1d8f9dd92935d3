// What a restore will do, decided before anything is asked or written: from
// what was read (the image, the chain and boot repair files beside it, the disk's present
// sectors, the geometry) the lines to show, the questions in their order, the
// sectors to write with what they hold now (for the undo files), or the
// reason to stop. Pure logic: no disk, no terminal, no file. The restore
// (mbrrestore.cpp) reads, plans, shows and asks, keeps the undo files,
// writes and reads back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "cli/vorstaloptions.h"
#include "mbr/gpt.h"
#include "mbr/mbrimage.h"
#include "vorstal/restorefiles.h"

namespace dos {

// One line of the restore's screen: CP437 text and file names (UTF-8) in
// turn, Pieces[0] text, Pieces[1] a name, Pieces[2] text, ...
struct PlanLine {
  std::vector<std::string> Pieces;
  std::string Text() const;
  bool operator==(const PlanLine&) const = default;
};

// What a written sector is: for the messages and the undo files.
enum class SectorRole {
  Mbr,         // sector 0, from the image in the parts chosen; always the first write
  Ebr,         // an EBR of the chain file beside the image
  Gpt,         // a sector of the GUID partition table's companion file
  BootSector,  // a file system's boot sector, repaired from its companion file
  Kept,        // a sector an earlier restore replaced, from an undo file's companion
};

// One sector the restore writes. Every write of a plan has the same form,
// whatever companion file it comes from.
struct SectorWrite {
  uint64_t Lba = 0;
  SectorBuffer Bytes{};    // what is written
  SectorBuffer Present{};  // what the sector holds now: kept in the undo files before the first write
  SectorRole Role = SectorRole::Mbr;
  bool operator==(const SectorWrite&) const = default;
};

// A step of the restore, in order.
struct PlanStep {
  enum class Kind {
    Show,  // the lines, then on
    Ask,   // the lines, then the prompt; anything but "y" ends the restore, nothing written
    Stop,  // the lines; the restore ends, nothing written
  };
  Kind What = Kind::Show;
  std::vector<PlanLine> Lines;
  PlanLine Prompt;  // Ask only, without its line end: the answer follows on the line
  // After this question's yes the image's read error (if any) is reported,
  // and the files the writes come from must read as they did.
  bool ChecksFiles = false;
  bool operator==(const PlanStep&) const = default;
};

// A sector that a companion file (the GUID partition table's, a boot
// sector's repair) adds to the restore: written after the EBRs.
struct CompanionWrite {
  uint64_t Lba = 0;
  SectorBuffer Bytes{};
  SectorRole Role = SectorRole::Gpt;
  std::string Source;  // the companion file, for the messages
};

// What the restore read before its first question.
struct RestoreReads {
  std::string ImageName;                  // as found on disk (case-free lookup)
  std::optional<mbr::MbrImage> Image;     // nullopt: its read error is reported after the first answer
  RestoreParts Parts;
  ChainRead Chain;                        // the chain file beside the image (Name empty: none)
  GptRead Gpt;                            // the GPT file beside the image (Name empty: none)
  std::optional<mbr::GptReading> PresentGpt;  // the disk's GPT now, read when there is a GPT file
  std::vector<CompanionWrite> Companions; // further sectors, from other companion files
  BootRepairRead BootRepair;              // the boot repair file beside the image (Name empty: none)
  DriveGeometry Drive;
  std::string DiskName;                   // the BIOS_DISKS entry (file or device); may be empty
  std::optional<SectorBuffer> PresentMbr;  // nullopt: sector 0 could not be read
  std::optional<SectorBuffer> SectorOne;   // nullopt: sector 1 could not be read
  // The present sectors that the chain and companions would replace (those
  // of RestoreSectorsToRead); a sector missing here could not be read.
  std::map<uint64_t, SectorBuffer> Present;
  std::string UndoName, UndoCompanionName;  // the undo file and its companion
  // An undo file's name that names a file restored from (the undo file, and
  // that file): the restore stops before its first question.
  std::optional<std::pair<std::string, std::string>> UndoClash;
};

struct RestorePlan {
  std::vector<PlanStep> Steps;
  // Carried out when every question was answered yes: sector 0 first, then
  // the chain's EBRs (or an undo file's sectors) in order, then the GPT
  // file's sectors, then companions.
  std::vector<SectorWrite> Writes;
  std::vector<std::string> CheckedFiles;  // read again after the first yes: must be unchanged
  std::vector<PlanLine> Done;             // after "MBR successfully restored!"
};

// The sector that restoring these parts of the image writes over the disk's
// present sector: all 512 bytes; with Table bytes 446-511; with Code bytes 0-439.
SectorBuffer ComposeRestoredSector(const SectorBuffer& present, std::span<const uint8_t, kSectorBytes> image,
                                   RestoreParts parts);

// True when the disk shows a GUID partition table ("EFI PART" at the start of
// LBA 1, or an entry of type 0xEE in its present MBR) and the sector to be
// written has no 0xEE entry, so that every tool would stop seeing the GPT.
// `lba1` is nullopt when that sector could not be read.
bool HidesGuidPartitionTable(const SectorBuffer& present, const std::optional<SectorBuffer>& lba1,
                             const SectorBuffer& written);

// The sectors beyond sector 0 whose present contents the plan needs: the
// records of the chain file (when it was read), the GPT file's sectors, the
// companions' sectors and those the boot repair file names.
std::vector<uint64_t> RestoreSectorsToRead(const RestoreReads& reads);

RestorePlan PlanRestore(const RestoreReads& reads);

// The undo file's companion: every sector beyond sector 0 that the writes
// replace, at its address, for the present sector 0 (nullopt when there is none).
std::optional<mbr::ChainFile> UndoSectors(const std::vector<SectorWrite>& writes);

// "Drive 0 is /tmp/disk.img: 41943040 sectors (21.5 GB, 20.0 GiB)".
std::string DiskLine(const DriveGeometry& drive, const std::string& diskName);

// "21.5 GB, 20.0 GiB" for a count of 512-byte sectors (MB, GB or TB as fits).
std::string SizeText(uint64_t sectors);

}  // namespace dos
