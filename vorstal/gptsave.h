// The GUID partition table in vorstal's save: when sector 1 holds a GPT
// header (or the MBR protects a GPT whose backup is intact), its intact
// copies go into the GPT file beside the image (NAME.GPT), bound to the
// image by its fingerprint and written before it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "mbr/gpt.h"
#include "mbr/gptfile.h"

namespace dos {

// What the save does with the disk's GPT: the file to write (none when no
// copy is intact) and the lines that say so, shown after the image's line.
struct GptSave {
  std::string FileName;
  std::optional<mbr::GptFile> File;
  std::vector<std::string> Lines;  // UTF-8: they name the file
};

// Pure: what to save of `gpt` for an image of `imageBytes` saved as
// `imageName`; nullopt when the disk holds no GPT to save (no header at
// sector 1, and no protective entry in `mbrSector` with a signed backup).
std::optional<GptSave> PlanGptSave(const mbr::GptReading& gpt, const SectorBuffer& mbrSector, uint64_t diskSectors,
                                   const std::string& imageName, std::span<const uint8_t> imageBytes);

// Reads the disk's GPT and plans its save; nullopt as above, or when the
// disk has no extensions to read it with.
std::optional<GptSave> ReadGptSave(BiosDisk& disk, const DriveGeometry& drive, const SectorBuffer& mbrSector,
                                   const std::string& imageName, std::span<const uint8_t> imageBytes);

// Writes the GPT file (through the safe replacement of every save) when there is one.
void WriteGptSave(const GptSave& save);

}  // namespace dos
