/*
 * Checks how a 16-byte partition entry becomes display text and how type texts become numbers
 * again. The raw bytes go through DecodeEntry into a row, which TableRowCells turns into the cells
 * of the table, while HexLineText prints the bytes themselves. The type list is searched by number
 * or by a typed hex code; both searches give an index, or -1 when no item fits. LeadingTypeNumber
 * reads the number at the front of an item, so an item added to the list needs a readable number
 * as its first word.
 */
#include <gtest/gtest.h>

#include "editor/partitiontypes.h"
#include "editor/rowtext.h"

TEST(RowText, CellsAndHexLine) {
  const mbr::EntryBytes raw = {0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF,
                               0x3F, 0x00, 0x00, 0x00, 0x00, 0x50, 0xC3, 0x00};
  const mbr::PartitionRow row = mbr::DecodeEntry(raw, 255, 63);
  const auto cells = TableRowCells(1, row);
  // The end comes from the LBA fields, not from the stored FE FF FF: 63 + 12800000 - 1 = 12800062,
  // which with 255 heads and 63 sectors is cylinder 796, head 195, sector 38.
  const std::array<std::string, kTableColumns> want = {"  1", "A", "0", "1", "1", "796", "195", "38", "$07"};
  EXPECT_EQ(cells, want);
  EXPECT_EQ(HexLineText("Partition 1:", raw), "Partition 1: 80 01 01 00 07 FE FF FF 3F 00 00 00 00 50 C3 00");

  mbr::PartitionRow empty;
  empty.PartType = 0x1AB;  // only the low 8 bits are shown
  EXPECT_EQ(TableRowCells(3, empty)[8], "$AB");
  EXPECT_EQ(TableRowCells(3, empty)[1], "");
  EXPECT_EQ(HexLineText("Partition 3:", empty.Raw),
            "Partition 3: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(PartitionTypes, FindingAnItem) {
  const auto& items = PartitionTypeItems();
  ASSERT_EQ(items.size(), 27u);
  EXPECT_EQ(FindTypeItem(items, 0x07), 5);
  EXPECT_EQ(FindTypeItem(items, 0x00), 0);
  EXPECT_EQ(FindTypeItem(items, 0xFF), 26);
  // A code that is not listed gives -1, not the index of "$FF - unknown".
  EXPECT_EQ(FindTypeItem(items, 0x1C), -1);
  EXPECT_EQ(FindTypeItem(items, 0x85), -1);
  // An item whose first word is not a number counts as type 0.
  EXPECT_EQ(FindTypeItem({"$07 - NTFS", "odd item", "$00 - Empty"}, 0), 1);
}

TEST(PartitionTypes, TodaysTypesFollowTheDesignedOnesInTheOrderOfTheirCodes) {
  const auto& items = PartitionTypeItems();
  // The 16 items of the design, unchanged, "$FF - unknown" last.
  const std::vector<std::string> designed = {
      "$00 - Empty", "$01 - FAT12 (<15MB)", "$04 - FAT16 (<32MB)", "$05 - ext. DOS (<2GB)",
      "$06 - FAT 16 (<2GB)", "$07 - NTFS", "$0B - FAT 32 (<2TB)", "$0C - FAT 32 (<2TB,LBA)",
      "$0E - FAT 16 (<2GB,LBA)", "$0F - ext. DOS (<2GB,LBA)", "$16 - hidden FAT 16", "$17 - hidden NTFS",
      "$1B - hidden FAT 32", "$82 - Linux swap", "$83 - Linux ext2"};
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 15), designed);
  EXPECT_EQ(items.back(), "$FF - unknown");
  EXPECT_EQ(items[15], "$8E - Linux LVM");
  EXPECT_EQ(items[FindTypeItem(items, 0xFD)], "$FD - Linux RAID");
  EXPECT_EQ(items[FindTypeItem(items, 0xEF)], "$EF - EFI system");
  EXPECT_EQ(items[FindTypeItem(items, 0xEE)], "$EE - GPT protective");
  for (int type : {0xA5, 0xA6, 0xA9, 0xDA, 0xE8, 0xFB, 0xFC}) EXPECT_GE(FindTypeItem(items, type), 15) << type;
  bool failed = false;
  // A strict rise also rules out duplicates. An item that cannot be read would count as 0 and
  // break it.
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_LT(LeadingTypeNumber(items[i - 1], failed, 0), LeadingTypeNumber(items[i], failed, 0)) << items[i];
  EXPECT_FALSE(failed);
}

TEST(PartitionTypes, TypedHexCodeFindsItsItem) {
  const auto& items = PartitionTypeItems();
  EXPECT_EQ(ItemOfTypedCode(items, "8e"), 15);
  for (const char* typed : {"8E", "$8e", "0x8E", "0X8e"}) EXPECT_EQ(ItemOfTypedCode(items, typed), 15) << typed;
  EXPECT_EQ(ItemOfTypedCode(items, "07"), 5);
  EXPECT_EQ(ItemOfTypedCode(items, "ff"), 26);
  // Exactly two hex digits are taken after an optional prefix, so a trailing blank or a third
  // digit finds nothing. "1c" is well formed but has no item.
  for (const char* typed : {"", "8", "8e ", "08e", "1c", "zz", "$", "0x"}) EXPECT_EQ(ItemOfTypedCode(items, typed), -1) << typed;
}

TEST(PartitionTypes, ReadingTypeTexts) {
  struct Case {
    const char* text;
    int64_t want;
    bool failed;
  } cases[] = {
      {"$1C x", 0x1C, false}, {"28", 28, false},     {"  $0B - FAT 32 (<2TB)", 11, false},
      {"abc", -5, true},      {"", -5, true},        {"$1C- unbekannt", -5, true},
  };
  for (const auto& c : cases) {
    bool failed = false;
    // "$" makes the number hex, without it "28" is decimal. The whole first word must be a number;
    // otherwise the last argument comes back and failed is set. -5 cannot be mistaken for a type.
    EXPECT_EQ(LeadingTypeNumber(c.text, failed, -5), c.want) << c.text;
    EXPECT_EQ(failed, c.failed) << c.text;
  }
}

TEST(PartitionTypes, UnlistedItemReadsBackAsItsType) {
  EXPECT_EQ(UnlistedTypeItem(0x1C, " - unknown"), "$1C - unknown");
  EXPECT_EQ(UnlistedTypeItem(0x11C, " - unknown"), "$1C - unknown");
  // A translation without the leading blank still leaves the number readable.
  const std::string german = UnlistedTypeItem(0x1C, "- unbekannt");
  // The blank is put in because "$1C-" as a first word would not read as a number.
  EXPECT_EQ(german, "$1C - unbekannt");
  bool failed = false;
  EXPECT_EQ(LeadingTypeNumber(german, failed, 0), 0x1C);
  EXPECT_FALSE(failed);
}
