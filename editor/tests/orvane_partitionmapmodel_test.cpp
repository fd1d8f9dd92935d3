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

TEST(PartitionMapModel, UnallocatedSpaceOfMoreThanOneMiB) {
  // The 1 MiB before the first partition is alignment, not free space; the gap
  // of 3 MiB between 1 and 2 and the rest after 2 are.
  const auto m = MapOfTable({Entry(0x83, 2048, 20480), Entry(0x07, 28672, 40960), Entry(0, 0, 0), Entry(0, 0, 0)}, kDisk);
  EXPECT_EQ(m.Free, (std::vector<MapSpan>{{22528, 28671}, {69632, 100799}}));
  // A gap of exactly 1 MiB, or one track, is not shown; overlapping entries leave none.
  EXPECT_TRUE(MapOfTable({Entry(0x83, 63, 2048 * 10 - 63), Entry(0x83, 2048 * 11, 100800 - 2048 * 11)}, kDisk).Free.empty());
  EXPECT_TRUE(MapOfTable({Entry(0x83, 2048, 60000), Entry(0x83, 30000, 70800)}, kDisk).Free.empty());
  // An empty table: the whole disk is free; on 4096-byte sectors 1 MiB is 256 sectors.
  EXPECT_EQ(MapOfTable({}, kDisk).Free, (std::vector<MapSpan>{{0, 100799}}));
  EXPECT_EQ(MapOfTable({Entry(0x83, 2048, 98000)}, mbr::DiskGeometry{100, 16, 63, 4096}).Free,
            (std::vector<MapSpan>{{0, 2047}, {100048, 100799}}));
  EXPECT_EQ(SectorBytesOf(mbr::DiskGeometry{1, 1, 1, 0}), 512u);
  EXPECT_EQ(SectorBytesOf(mbr::DiskGeometry{1, 1, 1, 777}), 512u);
  EXPECT_EQ(SizeOf(4, 4096).Value, 16.0 / 1024);
  EXPECT_STREQ(SizeOf(uint64_t{3} << 31).Unit, "TiB");
}

TEST(PartitionMapModel, ArrowKeysStepThroughTheBlocksInTheirOrderOnTheDisk) {
  // Left to right: 2, 4, 3, 1.
  const auto m = MapOfTable({Entry(0x83, 90000, 100), Entry(0x07, 2048, 100), Entry(0x0B, 60000, 100),
                             Entry(0x82, 30000, 100)},
                            kDisk);
  EXPECT_EQ(NeighbourBlock(m, 1, -1), 3);
  EXPECT_EQ(NeighbourBlock(m, 3, -1), 4);
  EXPECT_EQ(NeighbourBlock(m, 2, -1), 2);  // the first stays
  EXPECT_EQ(NeighbourBlock(m, 1, +1), 1);  // the last stays
  EXPECT_EQ(NeighbourBlock(m, 2, +4), 1);
  EXPECT_EQ(NeighbourBlock(m, 0, +1), 2);  // none selected: the first
  EXPECT_EQ(NeighbourBlock(m, 0, -1), 1);  // or the last
  EXPECT_EQ(NeighbourBlock(MapOfTable({}, kDisk), 1, 1), 0);
}
