// The GUID partition table as both disk tools read it off the BIOS disk (its
// two copies, through the extended reads), and the lines of its check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "mbr/gpt.h"

namespace dos {

// Both copies of the disk's GPT, read by LBA (64-bit) through the disk's
// extensions; nullopt without them or without the disk's size.
std::optional<mbr::GptReading> ReadDiskGpt(BiosDisk& disk, const DriveGeometry& drive,
                                           std::optional<uint64_t> diskSectors);

// "Error: ...", "Warning: ...", one line per finding of the GPT check.
std::vector<std::string> GptFindingLines(const mbr::GptReading& gpt, const SectorBuffer& mbrSector,
                                         uint64_t diskSectors);

}  // namespace dos
