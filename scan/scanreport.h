// The report of mirkdale: indented text lines about partition entries, boot
// sectors and read errors. The writer is fed the bytes to report on; it never
// reads the disk. Each finished line goes to a sink that the program supplies
// (screen and protocol file); the texts are CP437 bytes, with no line end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"

namespace dos {

// Two upper-case hexadecimal digits: 0x3F gives "3F".
std::string HexByte(uint8_t value);
// The four bytes from the most significant on, blank-separated: 63 gives "00 00 00 3F".
std::string HexLong(uint32_t value);

// The separator between blocks.
inline constexpr std::string_view kSeparatorLine = "-----------------------------------------";

class ScanReport {
 public:
  // Receives one whole line: the indent blanks and the text.
  using LineSink = std::function<void(const std::string& line)>;

  explicit ScanReport(LineSink sink) : sink_(std::move(sink)) {}

  // The logical geometry that computed addresses are based on. Until it is
  // set (or when heads or sectors are 0) addresses are shown as the CHS bytes hold them.
  void SetGeometry(uint16_t heads, uint16_t sectorsPerTrack) {
    heads_ = heads;
    sectors_ = sectorsPerTrack;
  }

  // indent blanks (at most 255) followed by the text.
  void ReportLine(int indent, std::string_view text);

  void ReportReadError(int indent, uint32_t lba);

  // Four lines for entry `number` (1 to 4) of a table at `base`; `extOffset`
  // is subtracted again for link entries (types 0x05 and 0x0F).
  void ReportPartitionEntry(int indent, int number, uint32_t base, uint32_t extOffset,
                            const mbr::PartitionEntry& entry);

  // Thirteen lines on a FAT12/16/32 boot sector; returns its total sector count.
  int32_t ReportFatBootSector(int indent, const SectorBuffer& sector);

  // Eight lines on an NTFS boot sector (the FAT block without the FAT-only lines).
  void ReportNtfsBootSector(int indent, const SectorBuffer& sector);

 private:
  struct Address {
    uint32_t cyl, head, sector;
  };
  Address EntryAddress(uint8_t head, uint8_t sectorCyl, uint8_t cylLow, uint32_t lba) const;
  void ReportCommonBootFields(int indent, const SectorBuffer& sector, bool withFatCount, int32_t total);

  LineSink sink_;
  uint16_t heads_ = 0;
  uint16_t sectors_ = 0;
};

// The total sector count of a boot sector: the 16-bit count at offset 19, or
// the 32-bit count at offset 32 when that is 0.
int32_t BootSectorTotal(const SectorBuffer& sector);

// The fields of a FAT12/16/32 (or NTFS) boot sector that the report shows,
// read as it reads them; the texts are the bytes as they stand (CP437).
struct BootSectorFields {
  std::string Oem;  // 8 bytes at offset 3
  uint8_t Media = 0;
  uint8_t Fats = 0;
  uint16_t BytesPerSector = 0;
  uint8_t SectorsPerCluster = 0;
  uint16_t SectorsPerTrack = 0;
  uint16_t Heads = 0;
  int32_t Total = 0;  // BootSectorTotal
  int32_t SectorsPerFat = 0;
  bool Fat32Layout = false;  // the FAT16 size at offset 22 is 0
  uint8_t Drive = 0;
  int32_t Serial = 0;
  std::string Label;   // 11 bytes
  std::string System;  // 8 bytes
};
BootSectorFields ReadBootSectorFields(const SectorBuffer& sector);

}  // namespace dos
