// mirkdale's search for lost partitions on the BIOS disk: the search through
// ReadSector with its progress on a terminal and Ctrl-C, the plan of the
// recovered table, and the recovered MBR sector for the image file.
#pragma once

#include <optional>
#include <string>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "recovery/recoveryplan.h"
#include "recovery/recoverysearch.h"

namespace dos {

struct RecoveryResult {
  SearchOutcome Outcome;
  RecoveryPlan Plan;
  SectorBuffer Mbr{};  // the recovered sector, when the plan has entries
  // Where bytes 0 to 445 came from: the present MBR (it has the signature),
  // Default.mbr, or nowhere (Default.mbr could not be read: zeros).
  enum class BootArea { PresentMbr, DefaultMbr, None } BootFrom = BootArea::None;
  std::string DefaultMbrError;  // why Default.mbr could not be read
};

// The disk's size for the search: the BIOS's total with the extensions, else
// what its CHS geometry reaches.
uint64_t SearchableSectors(const DriveGeometry& drive);

// Searches the disk, then plans the table; `defaultMbr` is the path of
// Default.mbr (used only when the present MBR lacks the signature).
// Default.mbr in the folder of the running program.
std::string DefaultMbrPath();

RecoveryResult RecoverPartitionTable(BiosDisk& disk, const DriveGeometry& drive, const std::string& defaultMbr);

}  // namespace dos
