#include "scan/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/geometry.h"
#include "scan/tests/scantables.h"
#include "testkit/testdisk.h"

using namespace dos;
using scantest::Slot;
using scantest::TableSector;

namespace {

// A test disk of 255 heads x 63 sectors read the way the program reads it.
struct Rig {
  explicit Rig(uint64_t sectors = 64 * 16065) : disk(sectors, ForcedGeometry{255, 63}) {
    drive.Geometry = disk.Logical();
    drive.Extensions = true;
    report.SetGeometry(255, 63);
  }
  std::vector<std::string> Walk(uint32_t at, uint32_t& sum) {
    lines.clear();
    scanner.WalkLogicalPartitions(2, at, 0, disk.Sector(at), sum);
    return lines;
  }
  // The lines that say what was found, without the entry listings.
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.find(" at") != std::string::npos || l.find("Error") != std::string::npos) out.push_back(l);
    }
    return out;
  }

  TestDisk disk;
  DriveGeometry drive;
  std::vector<std::string> lines;
  ScanReport report{[this](const std::string& l) { lines.push_back(l); }};
  PartitionScanner scanner{report, [this](uint32_t lba, SectorBuffer& b) { return ReadSector(disk, drive, lba, b); }};
};

SectorBuffer BootSector(uint8_t media, uint16_t total16, uint32_t total32, const char* oem) {
  SectorBuffer s{};
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  for (int i = 0; i < 8 && oem[i]; ++i) s[3 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(oem[i]);
  mbr::PutLe16(&s[11], 512);
  s[21] = media;
  mbr::PutLe16(&s[19], total16);
  mbr::PutLe32(&s[32], total32);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

}  // namespace

TEST(ExamineScannedSector, DecidesByFirstMatchingTest) {
  struct Case {
    const char* name;
    SectorBuffer sector;
    int32_t expectedPosition;
    std::string foundLine;
  };
  SectorBuffer unsigned_ = BootSector(0xF8, 100, 0, "MSDOS5.0");
  unsigned_[511] = 0;
  SectorBuffer unknown = BootSector(0x00, 100, 0, "LINUX");
  SectorBuffer emptyTable = TableSector({});
  const Case cases[] = {
      {"no signature", unsigned_, -1, "  No boot sector found at $00 00 00 3F"},
      {"FAT moves by its total", BootSector(0xF8, 100, 0, "MSDOS5.0"), 163, "  FAT Partition found at $00 00 00 3F"},
      // an NTFS boot sector passes the media test with a FAT total of 0: P stays
      {"FAT total 0", BootSector(0xF8, 0, 0, "NTFS"), 63, "  FAT Partition found at $00 00 00 3F"},
      {"media F0 counts as FAT", BootSector(0xF0, 0, 5000, "X"), 5063, "  FAT Partition found at $00 00 00 3F"},
      {"empty table moves nothing", emptyTable, 63, "  Extended Partition found at $00 00 00 3F"},
      {"unknown", unknown, -1, "  Unknown Partition found at $00 00 00 3F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    int32_t position = 63;
    rig.scanner.ExamineScannedSector(position, c.sector);
    EXPECT_EQ(position, c.expectedPosition);
    ASSERT_GE(rig.lines.size(), 2u);
    EXPECT_EQ(rig.lines[0], "  " + std::string(kSeparatorLine));
    EXPECT_EQ(rig.lines[1], c.foundLine);
  }
}

TEST(ExamineScannedSector, ExtendedMovesBySumOfTheWalk) {
  Rig rig;
  const uint32_t x = 1000;
  rig.disk.SetSector(x, TableSector({{0x83, 63, 500}, {0x05, 600, 200}}));
  rig.disk.SetSector(x + 600, TableSector({{0x83, 63, 100}}));
  int32_t position = static_cast<int32_t>(x);
  rig.scanner.ExamineScannedSector(position, rig.disk.Sector(x));
  // (500 + 1) + (200 + 1) + (100 + 1)
  EXPECT_EQ(position, static_cast<int32_t>(x + 803));
}

TEST(WalkLogicalPartitions, NestedLevelsInOrderWithOffsets) {
  Rig rig;
  const uint32_t x = 64260;
  SectorBuffer fat32 = BootSector(0xF8, 0, 144522, "mkfs.fat");
  mbr::PutLe16(&fat32[22], 0);
  rig.disk.SetSector(x + 63, fat32);
  // a hidden FAT32 (0x1B) is taken as 0x0B; 0x10 counts as an empty entry
  rig.disk.SetSector(x, TableSector({{0x1B, 63, 144522}, {0x05, 144585, 48195}, {0x10, 7, 7}}));
  const uint32_t y = x + 144585;
  rig.disk.SetSector(y, TableSector({{0x07, 63, 48132}, {0x05, 200000, 1000}}));
  rig.disk.SetSector(y + 63, BootSector(0xF8, 0, 0, "NTFS"));
  // third table at x + 200000 (not y + 200000): links count from the extended start
  const uint32_t z = x + 200000;
  rig.disk.SetSector(z, TableSector({{0x83, 63, 900}, {0x42, 1000, 5}}));
  rig.disk.SetSector(z + 63, BootSector(0x00, 0, 0, "LINUX"));
  rig.disk.SetSector(z + 1000, BootSector(0x00, 0, 0, "X"));

  uint32_t sum = 0;
  rig.Walk(x, sum);
  const std::vector<std::string> expected = {
      "  Logical partitions at:",
      "    FAT Partition found at $00 00 FB 43",
      "    Extended Partition found at $00 03 2F CD",
      "    Logical partitions at:",
      "      NTFS Partition found at $00 03 30 0C",
      "      Extended Partition found at $00 04 08 44",
      "      Logical partitions at:",
      "        Linux Partition found at $00 04 08 83",
      "        Unknown Partition found at $00 04 0C 2C",
  };
  EXPECT_EQ(rig.Findings(), expected);
  EXPECT_EQ(sum, (144522u + 1) + (48195 + 1) + (48132 + 1) + (1000 + 1) + (900 + 1) + (5 + 1));

  // each level lists four entries; the separator sits one level in
  int separators = 0;
  for (const std::string& l : rig.lines) separators += l.find("-----") != std::string::npos;
  EXPECT_EQ(separators, 6);
  EXPECT_NE(std::find(rig.lines.begin(), rig.lines.end(), "        " + std::string(kSeparatorLine)), rig.lines.end());
  EXPECT_NE(std::find(rig.lines.begin(), rig.lines.end(), "      " + std::string(kSeparatorLine)), rig.lines.end());
  // the FAT32 block of the hidden entry is there in full, at the inner indent
  EXPECT_NE(std::find(rig.lines.begin(), rig.lines.end(), "      Total sectors:       144 522 ($00 02 34 8A)"),
            rig.lines.end());
}

TEST(WalkLogicalPartitions, FailedReadAndMissingSignatureStillCount) {
  Rig rig;
  const uint32_t x = 5000;
  rig.disk.SetSector(x, TableSector({{0x0C, 63, 10}, {0x05, 100, 20}, {0x83, 300, 30}}));
  rig.disk.FailRead(x + 63);
  // x + 100 stays all zero: no signature
  rig.disk.SetSector(x + 300, BootSector(0x00, 0, 0, "L"));
  uint32_t sum = 0;
  rig.Walk(x, sum);
  const std::vector<std::string> expected = {
      "  Logical partitions at:",
      "    Error reading sector $00 00 13 C7",
      "    No boot sector found at $00 00 13 EC",
      "    Linux Partition found at $00 00 14 B4",
  };
  EXPECT_EQ(rig.Findings(), expected);
  EXPECT_EQ(sum, 11u + 21 + 31);
}

TEST(WalkLogicalPartitions, LoopOfTwoTablesEndsWithALine) {
  Rig rig;
  const uint32_t x = 1000;
  // x links to y, y to z, and z back to y
  rig.disk.SetSector(x, TableSector({{0x83, 63, 10}, {0x05, 100, 50}}));
  rig.disk.SetSector(x + 100, TableSector({{0x05, 200, 50}}));
  rig.disk.SetSector(x + 200, TableSector({{0x0F, 100, 50}}));
  uint32_t sum = 0;
  rig.Walk(x, sum);
  const std::vector<std::string> findings = rig.Findings();
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.back(), "        Partition table at $00 00 04 4C already walked: chain ends here");
  EXPECT_EQ(std::count(findings.begin(), findings.end(), "  Logical partitions at:") +
                std::count(findings.begin(), findings.end(), "    Logical partitions at:") +
                std::count(findings.begin(), findings.end(), "      Logical partitions at:"),
            3);
  EXPECT_EQ(sum, 11u + 51 + 51 + 51);
}

TEST(WalkLogicalPartitions, TableLinkingToItself) {
  Rig rig;
  // with offset 0 at the top, a link of start s from y leads to y itself when s is y's own start
  rig.disk.SetSector(1000, TableSector({{0x05, 100, 50}}));
  rig.disk.SetSector(1100, TableSector({{0x05, 100, 50}}));
  uint32_t sum = 0;
  rig.Walk(1000, sum);
  EXPECT_EQ(rig.Findings().back(), "      Partition table at $00 00 04 4C already walked: chain ends here");
}

TEST(WalkLogicalPartitions, LongChainsEndNormallyOrAtTheBound) {
  for (const int links : {10000, static_cast<int>(kMaxChainTables) + 5}) {
    SCOPED_TRACE(links);
    TestDisk disk(static_cast<uint64_t>(links) * 64 + 200000, ForcedGeometry{255, 63});
    for (const auto& link : scantest::LogicalChain(100000, links, 1, 63)) disk.SetSector(link.lba, link.sector);
    DriveGeometry drive;
    drive.Geometry = disk.Logical();
    drive.Extensions = true;
    // Hundreds of thousands of lines: count them instead of keeping them.
    int tables = 0;
    std::string last;
    ScanReport report([&](const std::string& l) {
      tables += l.ends_with("Logical partitions at:");
      last = l;
    });
    PartitionScanner scanner(report, [&](uint32_t lba, SectorBuffer& b) { return ReadSector(disk, drive, lba, b); });
    uint32_t sum = 0;
    scanner.WalkLogicalPartitions(2, 100000, 0, disk.Sector(100000), sum);

    const bool bounded = links > static_cast<int>(kMaxChainTables);
    EXPECT_EQ(tables, bounded ? static_cast<int>(kMaxChainTables) : links);
    // indents stop growing at 255 blanks
    const std::string deepest(255, ' ');
    if (bounded) {
      EXPECT_EQ(last, deepest + "More than 16384 linked partition tables: chain ends here");
    } else {
      // the logical partitions hold no boot sector; the last one ends the walk
      EXPECT_EQ(last, deepest + "No boot sector found at $" + HexLong(100000 + 64 * (links - 1) + 1));
      // every logical partition (63 + 1) and every link (64 + 1)
      EXPECT_EQ(sum, static_cast<uint32_t>(links) * 64 + static_cast<uint32_t>(links - 1) * 65);
    }
  }
}
