// The tools' view of a BIOS disk: asking the BIOS for its geometry, the MBR
// and sector reads on top of the seven services, and the CHS/LBA conversions.
// Nothing here prints: lines go to the writers the tool hands in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"

namespace dos {

// One line of CP437 text, without its line end.
using LineWriter = std::function<void(const std::string&)>;

// BIOS drive number of disk index n: the low 8 bits of n + 128.
uint8_t DriveNumber(int16_t n);

struct DriveGeometry {
  int16_t Index = 0;  // n of "/d:n"
  uint8_t Drive = 0x80;
  mbr::DiskGeometry Geometry;  // logical: the one every later step uses
  mbr::DiskGeometry Physical;  // what service 0x48 reported; only with the extensions
  bool Extensions = false;
  uint32_t TotalSectors = 0;  // low 32 bits of the 0x48 total; 0 without extensions
  // The sectors the BIOS reaches: the whole 0x48 total, or without the
  // extensions cylinders x heads x sectors of service 0x08.
  uint64_t DiskSectors = 0;
};

enum class GeometryStatus {
  Ok,
  // Service 0x48 or 0x08 failed: the tool shows "Error reading disk format" and ends with 0.
  ParametersFailed,
  // The BIOS reported 0 heads or 0 sectors per track: nothing can be addressed.
  ZeroGeometry,
};

struct GeometryResult {
  GeometryStatus Status = GeometryStatus::Ok;
  DriveGeometry Drive;
};

// Asks the BIOS in the tools' order: 0x41 (line "Int 13 extensions found"/"not found"
// to `screen`), 0x48 when present (physical block to `block`), 0x08 (logical block).
// A 0 heads or 0 sectors answer stops before any division; the logical block is
// then not written.
GeometryResult DetermineGeometry(int16_t n, BiosDisk& disk, const LineWriter& screen, const LineWriter& block);

// The four lines of a geometry block; `kind` is "physical" or "logical".
void WriteGeometryBlock(int16_t n, const char* kind, const mbr::DiskGeometry& g, const LineWriter& block);

// Cylinder 0, head 0, sector 1 of the drive.
bool ReadMbr(BiosDisk& disk, uint8_t drive, SectorBuffer& buffer);
bool WriteMbr(BiosDisk& disk, uint8_t drive, const SectorBuffer& buffer);

using mbr::ChsAddress;

// LBA = (c x heads + h) x sectors + s - 1, unsigned 32-bit (wraps).
uint32_t ChsToLba(const mbr::DiskGeometry& g, uint32_t c, uint32_t h, uint32_t s);

// sector = (lba mod S) + 1, head = (lba div S) mod H, cylinder = (lba div S) div H.
// nullopt when the geometry has 0 heads or 0 sectors.
std::optional<ChsAddress> LbaToChs(const mbr::DiskGeometry& g, uint32_t lba);

// Zero-fills the buffer, then reads with 0x42 when the extensions are there,
// else through LbaToChs and 0x02 (cylinder bits above 9 are lost on the way;
// beyond 2^32 sectors it fails).
bool ReadSector(BiosDisk& disk, const DriveGeometry& drive, uint64_t lba, SectorBuffer& buffer);

}  // namespace dos
