// The table check as the disk tools show it: one English line per finding on
// the screen, never in a protocol. mirkdale shows the findings of the MBR it
// read after its report; vorstal shows those of an image before it asks
// whether to restore it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "dos/console.h"
#include "bios/geometry.h"
#include "mbr/mbrimage.h"

namespace dos {

// The disk's size in sectors as service 0x48 counts it (all 64 bits);
// nullopt without the extensions, when the service fails or counts 0.
std::optional<uint64_t> BiosDiskSectors(BiosDisk& disk, const DriveGeometry& drive);

// "Error: ...", "Warning: ...", "Note: ...", one line per finding.
std::vector<std::string> TableFindingLines(std::span<const uint8_t, mbr::kSectorSize> sector,
                                           const mbr::DiskGeometry& geometry, std::optional<uint64_t> diskSectors);

// mirkdale, after its report: an empty line, a heading that gives the
// disk's size, and the findings indented by 2. Nothing when there are none.
void WriteTableCheckBlock(Terminal& screen, const SectorBuffer& mbrSector, const DriveGeometry& drive,
                          std::optional<uint64_t> diskSectors);

// vorstal, before the restore's first question: the findings of the image
// (as the restore read it) for the disk it is to be written to. True when
// one of them is an error, which the restore asks about once more.
bool WriteImageFindings(Terminal& screen, const mbr::MbrImage& image, BiosDisk& disk, const DriveGeometry& drive);

}  // namespace dos
