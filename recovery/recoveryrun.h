// mirkdale's search for lost partitions on the BIOS disk: the search through
// ReadSector with its progress on a terminal and Ctrl-C, the plan of the
// recovered table, the recovered MBR sector for the image file and the chain
// of extended boot records for the chain file beside it.
#pragma once

#include <optional>
#include <string>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "mbr/ebrchainfile.h"
#include "recovery/bootrepair.h"
#include "recovery/gptpresence.h"
#include "recovery/recoveryplan.h"
#include "recovery/recoverysearch.h"

namespace dos {

struct RecoveryResult {
  SearchOutcome Outcome;
  RecoveryPlan Plan;
  SectorBuffer Mbr{};  // the recovered sector, when the plan has entries
  // The EBRs of the recovered extended partition, when the plan has one.
  std::optional<mbr::ChainFile> Chain;
  // The disk's whole size, also beyond the 2^32 sectors an MBR can address.
  uint64_t DiskSectors = 0;
  // Where bytes 0 to 445 came from: the present sector 0 (they are not all
  // zero there), Default.mbr, or nowhere (Default.mbr could not be read: zeros).
  enum class BootArea { PresentMbr, DefaultMbr, None } BootFrom = BootArea::None;
  std::string DefaultMbrError;  // why Default.mbr could not be read
  // The GPT copies on the disk: with one, no recovered MBR is written over it.
  GptCopies Gpt = GptCopies::None;
  // The boot sectors to put back from their backups (the boot repair file
  // beside the image) and the ext file systems to repair with e2fsck.
  BootRepairs Repairs;
  // A recovered image may be written: the plan has entries and no GPT would be hidden by it.
  bool ImageWanted() const { return Plan.Entries() != 0 && Gpt == GptCopies::None; }
};

// The disk's size for the search, all 64 bits: the BIOS's total (service
// 0x48) with the extensions, else what its CHS geometry reaches.
uint64_t SearchableSectors(BiosDisk& disk, const DriveGeometry& drive);

// Default.mbr in the folder of the running program.
std::string DefaultMbrPath();

// Searches the disk, then plans the table; `defaultMbr` is the path of
// Default.mbr (used only when bytes 0 to 445 of the present sector 0 are all
// zero or could not be read).
RecoveryResult RecoverPartitionTable(BiosDisk& disk, const DriveGeometry& drive, const std::string& defaultMbr);

}  // namespace dos
