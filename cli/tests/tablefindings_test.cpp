// The disk tools' lines of the table check: mirkdale's block, vorstal's look
// at an image before its question, and the size the BIOS gives.
#include "cli/tablefindings.h"

#include <gtest/gtest.h>

#include "testkit/testdisk.h"
#include "testkit/faketerminal.h"

namespace {

using dos::TestDisk;

using Recorder = testkit::ScriptedTerminal;

dos::SectorBuffer OneEntry(uint32_t start, uint32_t count) {
  dos::SectorBuffer s{};
  const std::size_t at = mbr::kTableOffset;
  s[at + 4] = 0x83;
  mbr::PutLe32(&s[at + 8], start);
  mbr::PutLe32(&s[at + 12], count);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

}  // namespace

TEST(TableFindings, BlockGivesTheSizeTheBiosCounts) {
  // 5 000 000 000 sectors: beyond 32 bits, which the check needs whole.
  TestDisk big(5'000'000'000ull);
  dos::DriveGeometry drive;
  drive.Extensions = true;
  EXPECT_EQ(dos::BiosDiskSectors(big, drive), std::optional<uint64_t>(5'000'000'000ull));
  drive.Extensions = false;
  EXPECT_EQ(dos::BiosDiskSectors(big, drive), std::nullopt);

  // Without a size the header's cylinders bound the disk. CHS bytes 0: both
  // addresses disagree, and the entry ends in cylinder 3 of a 2-cylinder header.
  drive.Geometry = mbr::DiskGeometry{2, 16, 63, 512};
  Recorder screen;
  dos::WriteTableCheckBlock(screen, OneEntry(2048, 2048), drive, std::nullopt);
  ASSERT_EQ(screen.lines.size(), 5u);
  EXPECT_EQ(screen.lines[0], "");
  EXPECT_EQ(screen.lines[1], "Check of the partition table (the BIOS gives no disk size):");
  EXPECT_TRUE(screen.lines[2].starts_with("  Warning: Entry 1 ends at sector 4095, but a disk of 2 cylinders with 16 "
                                          "heads and 63 sectors per track has fewer than 3024 sectors"))
      << screen.lines[2];
  EXPECT_TRUE(screen.lines[3].starts_with("  Warning: The start of entry 1 is stored as cylinder/head/sector 0/0/0, "))
      << screen.lines[3];

  Recorder withSize;
  drive.Geometry = mbr::DiskGeometry{8, 255, 63, 512};
  dos::WriteTableCheckBlock(withSize, OneEntry(2048, 1'000'000), drive, 131072);
  EXPECT_EQ(withSize.lines.at(1), "Check of the partition table (disk size from the BIOS: 131 072 sectors):");
  EXPECT_TRUE(withSize.lines.at(2).starts_with("  Error: Entry 1 ends at sector 1002047, but the disk's last sector is "
                                               "131071"))
      << withSize.lines.at(2);

  // A clean table: nothing at all.
  Recorder clean;
  dos::SectorBuffer table = OneEntry(2048, 4096);
  const uint8_t chs[] = {0x20, 0x21, 0x00, 0x83, 0x61, 0x21, 0x00};  // 0/32/33 to 0/97/33 on 255 x 63
  std::copy(std::begin(chs), std::end(chs), table.begin() + mbr::kTableOffset + 1);
  dos::WriteTableCheckBlock(clean, table, drive, 131072);
  EXPECT_TRUE(clean.lines.empty()) << clean.lines.at(1);
}

TEST(TableFindings, ImageFindingsSayWhetherOneIsAnError) {
  TestDisk disk(131072, dos::ForcedGeometry{255, 63});
  dos::DriveGeometry drive;
  drive.Extensions = true;

  // A blank sector: a note, no error.
  Recorder screen;
  EXPECT_FALSE(dos::WriteImageFindings(screen, mbr::MbrImage::FromParts({8, 255, 63, 512}, dos::SectorBuffer{}), disk,
                                       drive));
  ASSERT_EQ(screen.lines.size(), 1u);
  EXPECT_TRUE(screen.lines[0].starts_with("Note: The sector holds no partition table")) << screen.lines[0];

  // An entry past the disk's end, which the BIOS gives: an error.
  Recorder beyond;
  EXPECT_TRUE(dos::WriteImageFindings(beyond, mbr::MbrImage::FromParts({8, 255, 63, 512}, OneEntry(2048, 1'000'000)),
                                      disk, drive));
  EXPECT_TRUE(beyond.lines.at(0).starts_with("Error: ")) << beyond.lines.at(0);
}
