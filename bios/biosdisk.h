// The seven PC BIOS fixed-disk services (INT 13h) that vorstal and mirkdale use.
// Both tools reach a disk only through this interface; the backends decide
// what a "BIOS" is (a disk table of images and devices, or a scripted test disk).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace dos {

constexpr std::size_t kSectorBytes = 512;
using SectorBuffer = std::array<uint8_t, kSectorBytes>;

// Result buffer of service 0x48 (enhanced-disk-drive layout, 30 bytes).
struct ExtendedDriveParameters {
  uint16_t BufferSize = 30;
  uint16_t InfoFlags = 0;
  uint32_t Cylinders = 0;
  uint32_t Heads = 0;
  uint32_t SectorsPerTrack = 0;
  uint64_t TotalSectors = 0;
  uint16_t BytesPerSector = 0;
  uint32_t ConfigParameters = 0;
};

// Registers of service 0x08 as the tools read them.
struct LegacyDriveParameters {
  uint8_t CH = 0;  // bits 0-7 of the highest cylinder number
  uint8_t CL = 0;  // bits 0-5 sectors per track, bits 6-7 cylinder bits 8-9
  uint8_t DH = 0;  // highest head number
};

// Sectors [First, End) may hold data; those before First read as zeros.
struct DataRun {
  uint64_t First = 0;
  uint64_t End = UINT64_MAX;
};

class BiosDisk {
 public:
  virtual ~BiosDisk() = default;

  // AH = 0x41, BX = 0x55AA, DL = 0x80 (always the first hard disk).
  // Returns BX as the BIOS left it: the extensions are there when it is 0xAA55.
  virtual uint16_t ExtensionsPresent() = 0;

  // AH = 0x48. False when the carry flag is set.
  virtual bool ReadExtendedParameters(uint8_t drive, ExtendedDriveParameters& params) = 0;

  // AH = 0x08. False when the carry flag is set.
  virtual bool ReadLegacyParameters(uint8_t drive, LegacyDriveParameters& params) = 0;

  // AH = 0x02 / 0x03, one sector. The BIOS sees only what the registers carry:
  // CH = c AND 0xFF, CL = (s AND 0x3F) OR ((c AND 0x300) shr 2), DH = h, so
  // cylinder bits above 9 are lost. False when the carry flag is set.
  virtual bool ReadSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, SectorBuffer& buffer) = 0;
  virtual bool WriteSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s,
                              const SectorBuffer& buffer) = 0;

  // AH = 0x42 / 0x43 with a disk address packet for one sector, whose
  // address has 64 bits. False when the carry flag is set.
  virtual bool ReadSectorLba(uint8_t drive, uint64_t lba, SectorBuffer& buffer) = 0;
  virtual bool WriteSectorLba(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) = 0;

  // Beyond the seven services, for reading much of a disk with the extensions
  // (mirkdale's search): `count` sectors from `lba` into `buffer`, false when
  // any of them cannot be read. By default one service 0x42 per sector.
  virtual bool ReadSectorsLba(uint8_t drive, uint64_t lba, uint32_t count, uint8_t* buffer) {
    SectorBuffer sector;
    for (uint32_t i = 0; i < count; ++i) {
      if (!ReadSectorLba(drive, lba + i, sector)) return false;
      std::copy(sector.begin(), sector.end(), buffer + std::size_t{i} * kSectorBytes);
    }
    return true;
  }
  // Beyond the services, for writing several sectors at the cost of one
  // flush: a write by LBA (as service 0x43) that may stay in the disk's
  // cache until Flush. By default service 0x43 itself, which flushes.
  virtual bool WriteSectorLbaDeferred(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) {
    return WriteSectorLba(drive, lba, buffer);
  }
  // Every deferred write of the drive onto the device, and out of the cache
  // so that reading them back asks the device; false when that failed. By
  // default there is nothing to flush.
  virtual bool Flush(uint8_t /*drive*/) { return true; }
  // Where data lies from `lba` on: the holes of an image file need no
  // reading. By default every sector may hold data.
  virtual DataRun DataFrom(uint8_t /*drive*/, uint64_t lba) { return DataRun{lba, UINT64_MAX}; }
  // Advice only: `count` sectors from `lba` will be read soon, so the disk
  // may fetch them while earlier reads are served. By default nothing.
  virtual void WillRead(uint8_t /*drive*/, uint64_t /*lba*/, uint32_t /*count*/) {}

  // What the disk of a drive number is, for the line that names the disk a
  // restore writes (a disk table's entry: its file or device). Empty by default.
  virtual std::string DiskName(uint8_t /*drive*/) { return {}; }
};

}  // namespace dos
