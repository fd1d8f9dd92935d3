// Sizes with a binary unit read as numbers of sectors.
#include "controls/sizetext.h"

#include <gtest/gtest.h>

TEST(SizeTextToSectors, BinaryUnitsOnTheSectorSize) {
  EXPECT_EQ(SizeTextToSectors("1M", 512), 2048);
  EXPECT_EQ(SizeTextToSectors("100M", 512), 204800);
  EXPECT_EQ(SizeTextToSectors("2G", 512), 4194304);
  EXPECT_EQ(SizeTextToSectors("512K", 512), 1024);
  EXPECT_EQ(SizeTextToSectors("1T", 512), int64_t{1} << 31);
  EXPECT_EQ(SizeTextToSectors("2G", 4096), 524288);
  // The forms a user types: sfdisk's "+", a unit in any case, with "iB", blanks.
  for (const char* text : {"+100M", "100m", "100MiB", "100 MiB", " 100mib ", "100 M"})
    EXPECT_EQ(SizeTextToSectors(text, 512), 204800) << text;
  EXPECT_EQ(SizeTextToSectors("1.5G", 512), 3145728);
  EXPECT_EQ(SizeTextToSectors("1,5G", 512), 3145728);
}

TEST(SizeTextToSectors, RoundedToWholeSectors) {
  EXPECT_EQ(SizeTextToSectors("1K", 4096), 0);     // a quarter sector
  EXPECT_EQ(SizeTextToSectors("2K", 4096), 1);     // half a sector: up
  EXPECT_EQ(SizeTextToSectors("0.3K", 512), 1);    // 307.2 bytes
  EXPECT_EQ(SizeTextToSectors("0.2K", 512), 0);    // 204.8 bytes
  EXPECT_EQ(SizeTextToSectors("1.0001M", 512), 2048);
}

TEST(SizeTextToSectors, OtherTextsAreNoSize) {
  for (const char* text : {"", "M", "100", "$100", "0x10M", "-1M", "1MB", "1Mi", "1 M B", "1.M", ".5M", "1KK",
                           "1P", "12 34M", "1.1234567891M", "++1M", "1e3M"})
    EXPECT_EQ(SizeTextToSectors(text, 512), std::nullopt) << text;
  EXPECT_EQ(SizeTextToSectors("1M", 0), std::nullopt);
  EXPECT_EQ(SizeTextToSectors("999999999999999999T", 512), std::nullopt);  // beyond 2^53 sectors
  EXPECT_EQ(SizeTextToSectors("4096T", 512), int64_t{1} << 43);
}
