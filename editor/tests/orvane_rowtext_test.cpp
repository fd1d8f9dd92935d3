#include <gtest/gtest.h>

#include "editor/partitiontypes.h"
#include "editor/rowtext.h"

TEST(RowText, CellsAndHexLine) {
  const mbr::EntryBytes raw = {0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF,
                               0x3F, 0x00, 0x00, 0x00, 0x00, 0x50, 0xC3, 0x00};
  const mbr::PartitionRow row = mbr::DecodeEntry(raw, 255, 63);
  const auto cells = TableRowCells(1, row);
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
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(FindTypeItem(items, 0x07), 5);
  EXPECT_EQ(FindTypeItem(items, 0x00), 0);
  EXPECT_EQ(FindTypeItem(items, 0xFF), 15);
  EXPECT_EQ(FindTypeItem(items, 0x1C), -1);
  // An item whose first word is not a number counts as type 0.
  EXPECT_EQ(FindTypeItem({"$07 - NTFS", "odd item", "$00 - Empty"}, 0), 1);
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
    EXPECT_EQ(LeadingTypeNumber(c.text, failed, -5), c.want) << c.text;
    EXPECT_EQ(failed, c.failed) << c.text;
  }
}

TEST(PartitionTypes, UnlistedItemReadsBackAsItsType) {
  EXPECT_EQ(UnlistedTypeItem(0x1C, " - unknown"), "$1C - unknown");
  EXPECT_EQ(UnlistedTypeItem(0x11C, " - unknown"), "$1C - unknown");
  // A translation without the leading blank still leaves the number readable.
  const std::string german = UnlistedTypeItem(0x1C, "- unbekannt");
  EXPECT_EQ(german, "$1C - unbekannt");
  bool failed = false;
  EXPECT_EQ(LeadingTypeNumber(german, failed, 0), 0x1C);
  EXPECT_FALSE(failed);
}
