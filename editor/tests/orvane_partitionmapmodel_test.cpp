#include "editor/partitionmapmodel.h"

#include <gtest/gtest.h>

namespace {

mbr::EntryBytes Entry(uint8_t type, uint32_t first, uint32_t count) {
  mbr::PartitionEntry e;
  e.PartType = type;
  e.StartLba = first;
  e.SectorCount = count;
  return e.ToBytes();
}

const mbr::DiskGeometry kDisk{100, 16, 63, 512};  // 100 800 sectors

}  // namespace

TEST(PartitionMapModel, BlocksGapsAndSharedSectors) {
  // 1 and 3 share 3000..3999, 3 and 4 share 3500..4499: one span; 2 is empty.
  const auto m = MapOfTable({Entry(0x83, 2048, 1952), Entry(0, 0, 0), Entry(0x07, 3000, 1500), Entry(0x0C, 3500, 2000)},
                            kDisk);
  EXPECT_EQ(m.Sectors, 100800u);
  EXPECT_EQ(m.DiskEnd, 100800u);
  EXPECT_FALSE(m.PastDiskEnd);
  ASSERT_EQ(m.Blocks.size(), 3u);
  EXPECT_EQ(m.Blocks[1].Number, 3);
  EXPECT_EQ(m.Blocks[1].Last, 4499u);
  EXPECT_EQ(m.Overlaps, (std::vector<MapSpan>{{3000, 4499}}));

  // Apart: no span.
  EXPECT_TRUE(MapOfTable({Entry(0x83, 2048, 952), Entry(0x83, 3000, 10)}, kDisk).Overlaps.empty());
}

TEST(PartitionMapModel, BarReachesAsFarAsTheEntries) {
  // Into the part-cylinder after the header's last one: not past the disk.
  auto m = MapOfTable({Entry(0x83, 2048, 100800 + 1007 - 2048)}, kDisk);
  EXPECT_EQ(m.Sectors, 100800u + 1007);
  EXPECT_FALSE(m.PastDiskEnd);
  m = MapOfTable({Entry(0x83, 2048, 200000)}, kDisk);
  EXPECT_EQ(m.Sectors, 202048u);
  EXPECT_TRUE(m.PastDiskEnd);
  // A header without geometry: the entries alone; an entry up to 2^32 + 2^32 does not wrap.
  m = MapOfTable({Entry(0x83, 0xFFFFFFFF, 0xFFFFFFFF)}, mbr::DiskGeometry{});
  EXPECT_EQ(m.Sectors, 0x1FFFFFFFEull);
  EXPECT_EQ(MapOfTable({}, mbr::DiskGeometry{}).Sectors, 1u);
}

TEST(PartitionMapModel, ClicksFindTheirBlock) {
  const auto m = MapOfTable({Entry(0x83, 0, 50400), Entry(0x07, 25200, 50400), Entry(0x82, 100000, 10)}, kDisk);
  constexpr int kWidth = 100;  // 1 008 sectors a pixel
  EXPECT_EQ(BlockPixels(m.Blocks[0], m.Sectors, kWidth), (PixelSpan{0, 50}));
  // 10 sectors would be no pixel at all: widened, and kept on the bar.
  EXPECT_EQ(BlockPixels(m.Blocks[2], m.Sectors, kWidth), (PixelSpan{96, 100}));
  EXPECT_EQ(BlockAt(m, kWidth, 10, 0), 1);
  EXPECT_EQ(BlockAt(m, kWidth, 80, 1), 0);  // free space
  EXPECT_EQ(BlockAt(m, kWidth, 98, 1), 3);
  // Where 1 and 2 overlap, each click takes the next one.
  EXPECT_EQ(BlockAt(m, kWidth, 40, 0), 1);
  EXPECT_EQ(BlockAt(m, kWidth, 40, 1), 2);
  EXPECT_EQ(BlockAt(m, kWidth, 40, 2), 1);
  EXPECT_EQ(BlockAt(m, kWidth, 40, 3), 1);
}

TEST(PartitionMapModel, SizesAndTypeNames) {
  const struct {
    uint64_t sectors;
    double value;
    int decimals;
    std::string unit;
  } sizes[] = {
      {63, 63 / 2048.0, 2, "MiB"},       {40960, 20, 0, "MiB"},        {2047 * 1024, 1023.5, 0, "MiB"},
      {2048 * 1024, 1, 1, "GiB"},        {3 * 2048 * 1024 / 2, 1.5, 1, "GiB"},
      {16450560, 16450560 / 2097152.0, 1, "GiB"}, {200ull << 21, 200, 0, "GiB"},
  };
  for (const auto& s : sizes) {
    const SizeText t = SizeOf(s.sectors);
    EXPECT_DOUBLE_EQ(t.Value, s.value) << s.sectors;
    EXPECT_EQ(t.Decimals, s.decimals) << s.sectors;
    EXPECT_EQ(t.Unit, s.unit) << s.sectors;
  }
  EXPECT_EQ(TypeItemOf(0x07), std::optional<std::string>("$07 - NTFS"));
  EXPECT_EQ(TypeItemOf(0x1C), std::nullopt);
  EXPECT_EQ(TypeItemOf(0xEE), std::optional<std::string>("$EE - GPT protective"));
  EXPECT_EQ(TypeNameOfItem("$83 - Linux ext2"), "Linux ext2");
  EXPECT_EQ(TypeNameOfItem("$1C - unbekannt"), "unbekannt");
}
