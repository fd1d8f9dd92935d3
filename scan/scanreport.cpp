/*
 * Turns sector bytes and partition entries into report lines. Each reporting method builds its
 * text from decoded fields and passes it to ReportLine, the one place that indents a line and
 * calls the sink. Boot sectors are first decoded by ReadBootSectorFields, which picks the FAT16 or
 * FAT32 layout; the FAT and NTFS reports then share ReportCommonBootFields. The geometry should be
 * set before entries are reported, since their addresses depend on it.
 */
#include "scan/scanreport.h"

#include <algorithm>

#include "dos/dostext.h"

namespace dos {

using mbr::GetLe16;
using mbr::GetLe32;

std::string HexByte(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string HexLong(uint32_t value) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += ' ';
    // The cast keeps the low byte of the shifted value, so 0x0001F400 gives 00, 01, F4 and 00 in
    // turn.
    text += HexByte(static_cast<uint8_t>(value >> shift));
  }
  return text;
}

// Counts above 0x7FFFFFFF come out negative with their bits intact, and callers cast back to
// unsigned where they need them. NTFS keeps its count elsewhere and leaves both fields 0, so its
// result is 0.
int32_t BootSectorTotal(const SectorBuffer& sector) {
  const uint16_t small = GetLe16(&sector[19]);
  if (small != 0) return small;
  return static_cast<int32_t>(GetLe32(&sector[32]));
}

void ScanReport::ReportLine(int indent, std::string_view text) {
  // A negative indent would turn into a huge length in the cast. The upper bound matters for long
  // chains, where each linked table adds two blanks and the indent could pass 32000.
  std::string line(static_cast<std::size_t>(std::clamp(indent, 0, 255)), ' ');
  line += text;
  sink_(line);
}

void ScanReport::ReportReadError(int indent, uint32_t lba) {
  ReportLine(indent, "Error reading sector $" + HexLong(lba));
}

ScanReport::Address ScanReport::EntryAddress(uint8_t head, uint8_t sectorCyl, uint8_t cylLow,
                                             uint32_t lba) const {
  const mbr::ChsAddress a = mbr::EntryAddress(head, sectorCyl, cylLow, lba, heads_, sectors_);
  return Address{a.Cylinder, a.Head, a.Sector};
}

void ScanReport::ReportPartitionEntry(int indent, int number, uint32_t base, uint32_t extOffset,
                                      const mbr::PartitionEntry& e) {
  std::string heading = "  Log. Partition: " + IntToText(number, 0) + " (";
  if (e.BootIndicator == 0x80) heading += "Active - ";
  heading += "Type: $" + HexByte(e.PartType) + ")";
  ReportLine(indent, heading);

  // Absolute first sector; link entries count from the outermost extended
  // partition, hence the offset (the stored type, hidden bit included).
  uint32_t first = base + e.StartLba;
  if (e.PartType == 0x05 || e.PartType == 0x0F) first -= extOffset;
  // The last sector belongs to the partition: 500 sectors from 63 end at 562.
  const uint32_t last = first + e.SectorCount - 1;

  auto addressText = [](const Address& a) {
    return "Cyl = " + IntToText(static_cast<int32_t>(a.cyl), 0) + " / Hd = " +
           IntToText(static_cast<int32_t>(a.head), 3) + " / Sec = " +
           IntToText(static_cast<int32_t>(a.sector), 2);
  };
  // Hands over both the stored CHS bytes and the absolute sector, so the address can come from
  // either, depending on the geometry.
  ReportLine(indent, "    Start: " + addressText(EntryAddress(e.StartHead, e.StartSectorCyl, e.StartCylLow, first)));
  ReportLine(indent, "    End:   " + addressText(EntryAddress(e.EndHead, e.EndSectorCyl, e.EndCylLow, last)));
  // These are the stored values: the start is still relative, unlike `first`, and the second
  // number is a count, not an end.
  ReportLine(indent, "    Sectors: $" + HexLong(e.StartLba) + " - $" + HexLong(e.SectorCount) + ")");
}

namespace {

// Takes an explicit length, so zero bytes stay in the text and no terminator is needed. The range
// must lie inside the sector.
std::string Bytes(const SectorBuffer& sector, std::size_t offset, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(sector.data() + offset), count);
}

}  // namespace

// Decodes without judging: neither signature nor file system is tested, so callers decide
// beforehand what the sector is.
BootSectorFields ReadBootSectorFields(const SectorBuffer& s) {
  BootSectorFields f;
  f.Oem = Bytes(s, 3, 8);
  f.Media = s[21];
  f.Fats = s[16];
  f.BytesPerSector = GetLe16(&s[11]);
  f.SectorsPerCluster = s[13];
  f.SectorsPerTrack = GetLe16(&s[24]);
  f.Heads = GetLe16(&s[26]);
  f.Total = BootSectorTotal(s);
  // FAT12/16 and FAT32 keep the fields after the common part in different
  // places; FAT32 (and NTFS, which leaves the field 0) has no FAT16 size.
  const uint16_t fat16Size = GetLe16(&s[22]);
  f.Fat32Layout = fat16Size == 0;
  // Serial number, label and system text follow the drive number at the same distances in both
  // layouts: 67, 71 and 82 for FAT32, 39, 43 and 54 for FAT12/16.
  const std::size_t drive = f.Fat32Layout ? 64 : 36;
  // Offset 36 holds the 32-bit FAT size in one layout and the drive number in the other, so the
  // layout must be settled first.
  f.SectorsPerFat = f.Fat32Layout ? static_cast<int32_t>(GetLe32(&s[36])) : fat16Size;
  f.Drive = s[drive];
  f.Serial = static_cast<int32_t>(GetLe32(&s[drive + 3]));
  f.Label = Bytes(s, drive + 7, 11);
  f.System = Bytes(s, drive + 18, 8);
  return f;
}

void ScanReport::ReportCommonBootFields(int indent, const SectorBuffer& s, bool withFatCount, int32_t total) {
  const BootSectorFields f = ReadBootSectorFields(s);
  ReportLine(indent, "  OEM Id.:             " + f.Oem);
  ReportLine(indent, "  Media descriptor:    $" + HexByte(f.Media));
  if (withFatCount) ReportLine(indent, "  Number of FATs:      " + IntToText(f.Fats, 0));
  ReportLine(indent, "  Bytes per sector:    " + IntToText(f.BytesPerSector, 0));
  ReportLine(indent, "  Sectors per cluster: " + IntToText(f.SectorsPerCluster, 0));
  ReportLine(indent, "  Sectors per head:    " + IntToText(f.SectorsPerTrack, 0));
  ReportLine(indent, "  Heads per cylinder:  " + IntToText(f.Heads, 0));
  ReportLine(indent, "  Total sectors:       " + IntToText(total, -1) + " ($" +
                         HexLong(static_cast<uint32_t>(total)) + ")");
  ReportLine(indent, "  Sectors per FAT:     " + IntToText(f.SectorsPerFat, 0));
}

// The returned total is what ExamineScannedSector advances by; the chain walk ignores it.
int32_t ScanReport::ReportFatBootSector(int indent, const SectorBuffer& s) {
  const int32_t total = BootSectorTotal(s);
  ReportCommonBootFields(indent, s, true, total);
  const BootSectorFields f = ReadBootSectorFields(s);
  ReportLine(indent, "  BIOS Drive number:   $" + HexByte(f.Drive));
  ReportLine(indent, "  Serial number:       " + IntToText(f.Serial, -1));
  ReportLine(indent, "  Volume label:        " + f.Label);
  ReportLine(indent, "  System identifier:   " + f.System);
  return total;
}

// Leaves out the drive number, serial number, label and system text, because NTFS holds other data
// at the FAT32 offsets.
void ScanReport::ReportNtfsBootSector(int indent, const SectorBuffer& s) {
  ReportCommonBootFields(indent, s, false, BootSectorTotal(s));
}

}  // namespace dos
