/*
 * Works out a drive's geometry from the BIOS answers and reads its sectors by either addressing
 * scheme. DetermineGeometry runs first: it fills the DriveGeometry whose Extensions flag and
 * logical geometry ReadSector uses to choose between LBA and CHS. The helpers for the first sector
 * need no geometry.
 */
#include "bios/geometry.h"

#include "dos/dostext.h"

namespace dos {

// Disk 0 becomes 0x80 and disk 1 becomes 0x81; an index above 127 wraps, so 128 gives 0.
uint8_t DriveNumber(int16_t n) { return static_cast<uint8_t>(n + 128); }

void WriteGeometryBlock(int16_t n, const char* kind, const mbr::DiskGeometry& g, const LineWriter& block) {
  block("Disk " + IntToText(n, 0) + " - " + kind + " parameter:");
  block("  Cylinders: " + IntToText(g.Cylinders, 6));
  block("  Heads    : " + IntToText(g.Heads, 6));
  block("  Sectors  : " + IntToText(g.SectorsPerTrack, 6));
}

GeometryResult DetermineGeometry(int16_t n, BiosDisk& disk, const LineWriter& screen, const LineWriter& block) {
  GeometryResult result;
  DriveGeometry& d = result.Drive;
  d.Index = n;
  d.Drive = DriveNumber(n);

  d.Extensions = disk.ExtensionsPresent() == 0xAA55;
  screen(d.Extensions ? "Int 13 extensions found" : "Int 13 extensions not found");

  if (d.Extensions) {
    ExtendedDriveParameters ext;
    if (!disk.ReadExtendedParameters(d.Drive, ext)) {
      result.Status = GeometryStatus::ParametersFailed;
      return result;
    }
    d.Geometry.Cylinders = static_cast<uint16_t>(ext.Cylinders);
    d.Geometry.Heads = static_cast<uint16_t>(ext.Heads);
    d.Geometry.SectorsPerTrack = static_cast<uint16_t>(ext.SectorsPerTrack);
    d.Geometry.BytesPerSector = ext.BytesPerSector;
    // Keeps the low 32 bits only; DiskSectors holds the full count.
    d.TotalSectors = static_cast<uint32_t>(ext.TotalSectors);
    d.DiskSectors = ext.TotalSectors;
    // Saved now because service 0x08 overwrites the heads and sectors below.
    d.Physical = d.Geometry;
    WriteGeometryBlock(n, "physical", d.Geometry, block);
  }

  LegacyDriveParameters legacy;
  if (!disk.ReadLegacyParameters(d.Drive, legacy)) {
    result.Status = GeometryStatus::ParametersFailed;
    return result;
  }
  d.Geometry.Heads = static_cast<uint16_t>(legacy.DH + 1);
  d.Geometry.SectorsPerTrack = legacy.CL & 0x3F;
  d.Geometry.BytesPerSector = 512;
  // Must precede the divisions by heads and sectors.
  if (d.Geometry.Heads == 0 || d.Geometry.SectorsPerTrack == 0) {
    result.Status = GeometryStatus::ZeroGeometry;
    return result;
  }
  // With extensions the total decides, free of the 1024-cylinder limit: 20,971,520 sectors at 255
  // x 63 give 1305.
  if (d.Extensions) {
    // Only the low 16 bits of total / heads / sectors fit the header.
    d.Geometry.Cylinders = static_cast<uint16_t>(d.TotalSectors / d.Geometry.Heads / d.Geometry.SectorsPerTrack);
  } else {
    // CL bits 6-7 move up to bits 8-9: CH 0xFE with CL 0xFF gives 254 + 768 + 1 = 1023.
    d.Geometry.Cylinders = static_cast<uint16_t>(legacy.CH + ((legacy.CL & 0xC0) << 2) + 1);
    d.DiskSectors = uint64_t{d.Geometry.Cylinders} * d.Geometry.Heads * d.Geometry.SectorsPerTrack;
  }
  WriteGeometryBlock(n, "logical", d.Geometry, block);
  return result;
}

// Sectors count from 1, so 0/0/1 is LBA 0 under any geometry.
bool ReadMbr(BiosDisk& disk, uint8_t drive, SectorBuffer& buffer) {
  return disk.ReadSectorChs(drive, 0, 0, 1, buffer);
}

bool WriteMbr(BiosDisk& disk, uint8_t drive, const SectorBuffer& buffer) {
  return disk.WriteSectorChs(drive, 0, 0, 1, buffer);
}

// s must be at least 1: 0/0/0 would wrap to 4294967295.
uint32_t ChsToLba(const mbr::DiskGeometry& g, uint32_t c, uint32_t h, uint32_t s) {
  return (c * g.Heads + h) * g.SectorsPerTrack + s - 1;
}

std::optional<ChsAddress> LbaToChs(const mbr::DiskGeometry& g, uint32_t lba) {
  if (g.Heads == 0 || g.SectorsPerTrack == 0) return std::nullopt;
  return mbr::LbaAddress(lba, g.Heads, g.SectorsPerTrack);
}

bool ReadSector(BiosDisk& disk, const DriveGeometry& drive, uint64_t lba, SectorBuffer& buffer) {
  // An early refusal thus leaves zeros, not the previous sector.
  buffer.fill(0);
  if (drive.Extensions) return disk.ReadSectorLba(drive.Drive, lba, buffer);
  if (lba > UINT32_MAX) return false;
  const auto chs = LbaToChs(drive.Geometry, static_cast<uint32_t>(lba));
  if (!chs) return false;
  return disk.ReadSectorChs(drive.Drive, static_cast<uint16_t>(chs->Cylinder), static_cast<uint8_t>(chs->Head),
                            static_cast<uint8_t>(chs->Sector), buffer);
}

}  // namespace dos
