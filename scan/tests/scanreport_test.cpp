/*
 * Checks the exact text that ScanReport produces, down to the blanks. The report tests build a
 * partition entry or boot sector in memory, pass it to a method of Collected's report and compare
 * the lines its callback gathered, so no disk is read. The partition cases share one parameterized
 * test that sets the geometry first, while a separate test leaves it unset. HexByte and HexLong
 * are checked directly, since their format recurs in the expected lines.
 */
#include "scan/scanreport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace dos;

namespace {

// The callback holds this object's address, so a Collected must stay where it was built: a copy's
// report would still write into the first object's lines. Declaring lines before report means it
// exists before the callback can run and outlives it.
struct Collected {
  std::vector<std::string> lines;
  ScanReport report{[this](const std::string& line) { lines.push_back(line); }};
};

// Fills the entry from its first byte; bytes not listed stay 0, so {} gives an all-zero entry. The
// index is not checked, so a list must fit into EntryBytes.
mbr::PartitionEntry Entry(std::initializer_list<int> bytes) {
  mbr::EntryBytes b{};
  std::size_t i = 0;
  for (int x : bytes) b[i++] = static_cast<uint8_t>(x);
  return mbr::PartitionEntry::FromBytes(b);
}

// Writes the characters alone, with no closing zero and no padding, so callers pad fixed-width
// fields with blanks themselves.
void Put(SectorBuffer& s, std::size_t offset, std::string_view text) {
  for (char c : text) s[offset++] = static_cast<uint8_t>(c);
}

// A FAT16 boot sector as mformat writes one: 16-bit total 0, 32-bit total 128 000.
SectorBuffer Fat16Sector() {
  SectorBuffer s{};
  s[0] = 0xEB; s[1] = 0x3C; s[2] = 0x90;
  Put(s, 3, "MSDOS5.0");
  mbr::PutLe16(&s[11], 512);
  s[13] = 4;
  s[16] = 2;
  s[21] = 0xF8;
  mbr::PutLe16(&s[22], 125);
  mbr::PutLe16(&s[24], 63);
  mbr::PutLe16(&s[26], 255);
  mbr::PutLe32(&s[32], 128000);
  s[36] = 0x80;
  // Low byte first: CD AB 34 12 reads as 0x1234ABCD, which the report shows as 305 441 741.
  s[39] = 0xCD; s[40] = 0xAB; s[41] = 0x34; s[42] = 0x12;
  Put(s, 43, "NO NAME    ");
  Put(s, 54, "FAT16   ");
  s[510] = 0x55; s[511] = 0xAA;
  return s;
}

}  // namespace

TEST(HexText, BytesAndLongs) {
  EXPECT_EQ(HexByte(0x00), "00");
  EXPECT_EQ(HexByte(0x3F), "3F");
  EXPECT_EQ(HexByte(0xFE), "FE");
  // HexLong puts the highest byte first and keeps leading zero bytes: 63 is 0x3F and still fills
  // four groups.
  EXPECT_EQ(HexLong(63), "00 00 00 3F");
  EXPECT_EQ(HexLong(0xFFFFFFFF), "FF FF FF FF");
  EXPECT_EQ(HexLong(0x0001F400), "00 01 F4 00");
}

TEST(ReportLine, IndentIsCappedAt255Blanks) {
  Collected c;
  c.report.ReportLine(0, "x");
  c.report.ReportLine(4, "y");
  c.report.ReportLine(300, "z");
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_EQ(c.lines[0], "x");
  EXPECT_EQ(c.lines[1], "    y");
  EXPECT_EQ(c.lines[2], std::string(255, ' ') + "z");
}

TEST(ReportReadError, NamesTheSector) {
  Collected c;
  c.report.ReportReadError(2, 0x1234);
  EXPECT_EQ(c.lines, std::vector<std::string>{"  Error reading sector $00 00 12 34"});
}

struct EntryCase {
  // Also used as the gtest name of the case, so it must be unique and hold only letters and
  // digits.
  const char* name;
  mbr::PartitionEntry entry;
  int number;
  // Where a position is computed, base is added to the entry's stored start, and extOffset is
  // taken off again for type 0x05. The Sectors line ignores both and shows the stored values.
  uint32_t base, extOffset;
  std::vector<std::string> expected;
  // Lets gtest print a failing case by its name instead of dumping the struct's bytes.
  friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
};

class PartitionEntryReport : public testing::TestWithParam<EntryCase> {};

TEST_P(PartitionEntryReport, FourLines) {
  Collected c;
  // 255 heads of 63 sectors make 16 065 sectors per cylinder. This must come before the report,
  // because an entry whose bytes say cylinder 1023 is converted from its LBA with these numbers.
  c.report.SetGeometry(255, 63);
  const EntryCase& k = GetParam();
  c.report.ReportPartitionEntry(0, k.number, k.base, k.extOffset, k.entry);
  EXPECT_EQ(c.lines, k.expected);
}

// Start and end are judged separately: below cylinder 1023 the stored bytes are shown, at 1023 the
// position is computed. In BootIndicator01IsNotActive the sector byte 0x41 holds sector 1 in its
// low six bits and cylinder bit 8 above them, so with the next byte 0x05 the cylinder is 256 + 5 =
// 261. In StartFromBytesEndComputed the end is 16 418 430 + 16 065 - 1 = 16 434 494, the last
// sector of cylinder 1022.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionEntryReport,
    testing::Values(
        // end bytes say cylinder 1023: E = 63 + 1 028 097 - 1 = 1 028 159 -> 63/254/63
        EntryCase{"ActiveWithComputedEnd",
                  Entry({0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x01, 0xB0, 0x0F, 0x00}),
                  1, 0, 0,
                  {"  Log. Partition: 1 (Active - Type: $0C)", "    Start: Cyl = 0 / Hd =   1 / Sec =  1",
                   "    End:   Cyl = 63 / Hd = 254 / Sec = 63", "    Sectors: $00 00 00 3F - $00 0F B0 01)"}},
        EntryCase{"Empty",
                  Entry({}),
                  3, 0, 0,
                  {"  Log. Partition: 3 (Type: $00)", "    Start: Cyl = 0 / Hd =   0 / Sec =  0",
                   "    End:   Cyl = 0 / Hd =   0 / Sec =  0", "    Sectors: $00 00 00 00 - $00 00 00 00)"}},
        EntryCase{"BootIndicator01IsNotActive",
                  Entry({0x01, 0x00, 0x41, 0x05, 0x83, 0x10, 0x3F, 0x20}),
                  2, 0, 0,
                  {"  Log. Partition: 2 (Type: $83)", "    Start: Cyl = 261 / Hd =   0 / Sec =  1",
                   "    End:   Cyl = 32 / Hd =  16 / Sec = 63", "    Sectors: $00 00 00 00 - $00 00 00 00)"}},
        // start 16 450 623 = (1024 * 255 + 1) * 63: both ends computed
        EntryCase{"BothEndsFromCylinder1023",
                  Entry({0x00, 0xFE, 0xFF, 0xFF, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0x04, 0xFB, 0x00, 0x3F, 0x00, 0x00, 0x00}),
                  4, 0, 0,
                  {"  Log. Partition: 4 (Type: $07)", "    Start: Cyl = 1024 / Hd =   1 / Sec =  1",
                   "    End:   Cyl = 1024 / Hd =   1 / Sec = 63", "    Sectors: $00 FB 04 3F - $00 00 00 3F)"}},
        // A = 62 lies one below a track boundary: sector 63, never 0
        EntryCase{"TrackBoundary",
                  Entry({0x00, 0xFE, 0xFF, 0xFF, 0x83, 0xFE, 0xFF, 0xFF, 0x3E, 0, 0, 0, 0x02, 0, 0, 0}),
                  1, 0, 0,
                  {"  Log. Partition: 1 (Type: $83)", "    Start: Cyl = 0 / Hd =   0 / Sec = 63",
                   "    End:   Cyl = 0 / Hd =   1 / Sec =  1", "    Sectors: $00 00 00 3E - $00 00 00 02)"}},
        // a link in a walked table counts from the outermost extended partition:
        // A = 20 000 000 + 5 000 000 - 4 000 000 = 21 000 000 -> 1307/48/22
        EntryCase{"LinkEntryTakesOffsetOff",
                  Entry({0x00, 0xFE, 0xFF, 0xFF, 0x05, 0xFE, 0xFF, 0xFF, 0x40, 0x4B, 0x4C, 0x00, 0x01, 0, 0, 0}),
                  2, 20000000, 4000000,
                  {"  Log. Partition: 2 (Type: $05)", "    Start: Cyl = 1307 / Hd =  48 / Sec = 22",
                   "    End:   Cyl = 1307 / Hd =  48 / Sec = 22", "    Sectors: $00 4C 4B 40 - $00 00 00 01)"}},
        // the hidden bit stays in the type byte for this rule: 0x15 is not a link here
        EntryCase{"HiddenLinkKeepsOffset",
                  Entry({0x00, 0xFE, 0xFF, 0xFF, 0x15, 0xFE, 0xFF, 0xFF, 0x40, 0x4B, 0x4C, 0x00, 0x01, 0, 0, 0}),
                  2, 20000000, 4000000,
                  {"  Log. Partition: 2 (Type: $15)", "    Start: Cyl = 1556 / Hd =  45 / Sec = 26",
                   "    End:   Cyl = 1556 / Hd =  45 / Sec = 26", "    Sectors: $00 4C 4B 40 - $00 00 00 01)"}},
        // start from the bytes, end computed from the LBA
        EntryCase{"StartFromBytesEndComputed",
                  Entry({0x00, 0x00, 0xC1, 0xFE, 0x0B, 0xFE, 0xFF, 0xFF, 0x7E, 0x86, 0xFA, 0x00, 0xC1, 0x3E, 0x00, 0x00}),
                  1, 0, 0,
                  {"  Log. Partition: 1 (Type: $0B)", "    Start: Cyl = 1022 / Hd =   0 / Sec =  1",
                   "    End:   Cyl = 1022 / Hd = 254 / Sec = 63", "    Sectors: $00 FA 86 7E - $00 00 3E C1)"}}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// SetGeometry is left out on purpose. Bytes FE FF FF then appear undecorated: head 254, sector
// 0xFF & 0x3F = 63, cylinder 768 + 255 = 1023.
TEST(PartitionEntryReportNoGeometry, ShowsTheBytesInsteadOfDividingByZero) {
  Collected c;
  c.report.ReportPartitionEntry(0, 1, 0, 0, Entry({0, 0xFE, 0xFF, 0xFF, 0x07, 0xFE, 0xFF, 0xFF, 1, 0, 0, 0, 1}));
  ASSERT_EQ(c.lines.size(), 4u);
  EXPECT_EQ(c.lines[1], "    Start: Cyl = 1023 / Hd = 254 / Sec = 63");
}

TEST(FatBootSectorReport, Fat16LayoutWithLargeTotal) {
  Collected c;
  // The lines stand two blanks deeper than the indent passed in, so 4 gives 6. The 16-bit total at
  // offset 19 is 0 here, which makes the 32-bit one at 32 count.
  const int32_t total = c.report.ReportFatBootSector(4, Fat16Sector());
  EXPECT_EQ(total, 128000);
  const std::vector<std::string> expected = {
      "      OEM Id.:             MSDOS5.0",
      "      Media descriptor:    $F8",
      "      Number of FATs:      2",
      "      Bytes per sector:    512",
      "      Sectors per cluster: 4",
      "      Sectors per head:    63",
      "      Heads per cylinder:  255",
      "      Total sectors:       128 000 ($00 01 F4 00)",
      "      Sectors per FAT:     125",
      "      BIOS Drive number:   $80",
      "      Serial number:       305 441 741",
      "      Volume label:        NO NAME    ",
      "      System identifier:   FAT16   ",
  };
  EXPECT_EQ(c.lines, expected);
}

TEST(FatBootSectorReport, SmallTotalWinsAndFat32Layout) {
  // Starting from the FAT16 sector leaves its 32-bit total of 128 000 and most of its old tail in
  // place, so a report that picked the wrong total or layout would show those values.
  SectorBuffer s = Fat16Sector();
  mbr::PutLe16(&s[19], 2880);  // the 16-bit total, when set, is the one that counts
  mbr::PutLe16(&s[22], 0);     // FAT32: the tail moves up by 28 bytes
  mbr::PutLe32(&s[36], 1009);
  s[64] = 0x81;
  s[67] = 0x00; s[68] = 0x00; s[69] = 0x00; s[70] = 0x80;  // a negative serial
  // The blanks after \x1b also end the escape: A, B and C are hex digits and would otherwise be
  // read as part of it.
  Put(s, 71, "BOOT\x01\x1b  ABC");
  Put(s, 82, "FAT32   ");
  Collected c;
  EXPECT_EQ(c.report.ReportFatBootSector(0, s), 2880);
  // Stops the test here if lines are missing, before the indexing below could run past the end.
  ASSERT_EQ(c.lines.size(), 13u);
  EXPECT_EQ(c.lines[7], "  Total sectors:       2 880 ($00 00 0B 40)");
  // Sectors per FAT is printed without digit grouping, unlike the total above it.
  EXPECT_EQ(c.lines[8], "  Sectors per FAT:     1009");
  EXPECT_EQ(c.lines[9], "  BIOS Drive number:   $81");
  // Bytes 00 00 00 80 make 0x80000000, which is -2 147 483 648 as a signed 32-bit number. The
  // label fills columns 0 to 22, so the sign must stand at 23; what lies between sign and digits
  // is left open.
  EXPECT_EQ(c.lines[10].substr(0, 23), "  Serial number:       ");
  EXPECT_NE(c.lines[10].find("2 147 483 648"), std::string::npos);
  EXPECT_EQ(c.lines[10][23], '-');
  // bytes from the disk stay as read, control codes included
  EXPECT_EQ(c.lines[11], "  Volume label:        BOOT\x01\x1b  ABC");
  EXPECT_EQ(c.lines[12], "  System identifier:   FAT32   ");
}

TEST(NtfsBootSectorReport, EightLinesWithoutFatCount) {
  SectorBuffer s{};
  s[0] = 0xEB; s[1] = 0x52; s[2] = 0x90;
  Put(s, 3, "NTFS    ");
  mbr::PutLe16(&s[11], 512);
  s[13] = 8;
  s[21] = 0xF8;
  mbr::PutLe16(&s[24], 63);
  mbr::PutLe16(&s[26], 255);
  // NTFS keeps its size in a 64-bit field at 40; the FAT fields stay 0
  mbr::PutLe32(&s[40], 204800);
  Collected c;
  // The total must come out as 0: the report reads the same two total fields as for FAT and must
  // not pick up the 204800 stored at 40.
  c.report.ReportNtfsBootSector(2, s);
  const std::vector<std::string> expected = {
      "    OEM Id.:             NTFS    ",
      "    Media descriptor:    $F8",
      "    Bytes per sector:    512",
      "    Sectors per cluster: 8",
      "    Sectors per head:    63",
      "    Heads per cylinder:  255",
      "    Total sectors:       0 ($00 00 00 00)",
      "    Sectors per FAT:     0",
  };
  EXPECT_EQ(c.lines, expected);
}
