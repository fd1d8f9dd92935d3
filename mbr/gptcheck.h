// The check of a disk's GUID partition table, in the form of the table
// check's: findings with a severity, arguments and one English sentence from
// one table (gptcheck.cpp), so that orvane can look each up in its catalogue
// while the disk tools print it as it is. No Qt and no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mbr/gpt.h"
#include "mbr/mbrimage.h"
#include "mbr/tablecheck.h"

namespace mbr {

enum class GptFindingKind {
  HeaderCrc,              // a copy's header CRC wrong (%1 "primary"/"backup")
  EntriesCrc,             // a copy's array CRC wrong
  CopyDamaged,            // a copy damaged otherwise (%2 what)
  CopyMissing,            // a copy not found where it belongs
  CopiesDisagree,         // both intact but not the same table
  OutsideUsable,          // a partition outside the usable sectors
  Overlap,                // two partitions share sectors
  HybridMismatch,         // an MBR entry beside $EE that matches no GPT partition
  BackupNotAtEnd,         // the backup header not at the disk's last sector
  ProtectiveNotCovering,  // the protective entry does not cover the disk
  NoProtectiveEntry,      // a GPT, but the MBR has no $EE entry
};

struct GptFinding {
  GptFindingKind Kind;
  Severity Level;
  std::vector<std::string> Arguments;  // the values of %1, %2, ... in its sentence

  bool operator==(const GptFinding&) const = default;
};

// The findings of the GPT read off a disk of `diskSectors` sectors (ReadGpt
// checked each copy for its sector size), with its sector 0; errors first,
// then warnings. None when neither copy carries the signature.
std::vector<GptFinding> CheckGpt(const GptReading& gpt, std::span<const uint8_t, kSectorSize> mbrSector,
                                 uint64_t diskSectors);

const char* GptFindingTemplate(GptFindingKind kind);
std::span<const GptFindingKind> AllGptFindingKinds();
// The sentence, and the line "Severity: sentence".
std::string GptFindingText(const GptFinding& finding, const TextLookup& lookup = {});
std::string GptFindingLine(const GptFinding& finding, const TextLookup& lookup = {});

}  // namespace mbr
