#include "editor/chsextent.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const PanelGeometry kBig{5000, 255, 63};

ChsExtent Extent(ChsAddress s, ChsAddress e) { return ChsExtent{s, e}; }

}  // namespace

TEST(SectorsToChs, StartAndEndOfLargeDisk) {
  // 63 and 12,800,000: last sector 12,800,062 = (796 × 255 + 195) × 63 + 37
  auto x = SectorsToChs(63, 12'800'000, kBig);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Start, (ChsAddress{0, 1, 1}));
  EXPECT_EQ(x->End, (ChsAddress{796, 195, 38}));
  // 80,000,000 sectors end beyond cylinder 1023: the end cylinder is the disk's
  // last, head and sector stay those computed from the last sector.
  x = SectorsToChs(63, 80'000'000, kBig);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->End, (ChsAddress{4999, 197, 17}));
  // ... and reading them back counts up to cylinder 4999.
  EXPECT_EQ(ChsToSectors(*x, kBig), (SectorExtent{63, 80'321'300}));
}

TEST(SectorsToChs, NumbersAreUnsigned32Bit) {
  // A count of 0 makes the last sector start − 1, wrapping from 0 to 2^32 − 1.
  auto x = SectorsToChs(0, 0, PanelGeometry{1000, 16, 63});
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Start, (ChsAddress{0, 0, 1}));
  EXPECT_EQ(x->End.Cyl, 999);
  // Only the low 32 bits of the fields count.
  x = SectorsToChs(0x1'0000'003F, 1, kBig);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Start, (ChsAddress{0, 1, 1}));
  // The start cylinder is never limited.
  x = SectorsToChs(2000LL * 255 * 63, 1, kBig);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Start.Cyl, 2000);
}

TEST(SectorsToChs, ZeroHeadsOrSectorsGiveNoAddress) {
  EXPECT_FALSE(SectorsToChs(63, 100, PanelGeometry{1000, 0, 63}));
  EXPECT_FALSE(SectorsToChs(63, 100, PanelGeometry{1000, 255, 0}));
}

TEST(SectorsToChs, WithoutCylinderCountTheEndCylinderStays) {
  // C − 1 would be −1, which would encode as a real address on cylinder 1023.
  auto x = SectorsToChs(0, 20'000'000, PanelGeometry{0, 255, 63});
  ASSERT_TRUE(x);
  EXPECT_EQ(x->End.Cyl, 1244);
}

TEST(ChsToSectors, EndCylinder1023) {
  const ChsExtent x = Extent({0, 1, 1}, {1023, 254, 63});
  // More than 1023 cylinders: 1023 stands for the last one, 4999.
  EXPECT_EQ(ChsToSectors(x, kBig).SectCount, (4999LL * 255 + 253) * 63 + 63);
  // 1000 cylinders: 1023 is taken as it stands.
  EXPECT_EQ(ChsToSectors(x, PanelGeometry{1000, 255, 63}).SectCount, (1023LL * 255 + 253) * 63 + 63);
  // Exactly 1023 cylinders is not more than 1023.
  EXPECT_EQ(ChsToSectors(x, PanelGeometry{1023, 255, 63}).SectCount, (1023LL * 255 + 253) * 63 + 63);
}

TEST(ChsToSectors, Cases) {
  struct Case {
    ChsExtent x;
    PanelGeometry g;
    SectorExtent want;
  } cases[] = {
      {Extent({0, 1, 1}, {796, 195, 38}), kBig, {63, 12'800'000}},
      // start sector 0: an empty entry
      {Extent({5, 3, 0}, {9, 9, 9}), kBig, {0, 0}},
      // zero heads or sectors never divide, the products are just 0
      {Extent({2, 1, 1}, {4, 1, 1}), PanelGeometry{100, 0, 63}, {63, 1}},
      {Extent({2, 1, 1}, {4, 1, 1}), PanelGeometry{100, 16, 0}, {0, 1}},
      // an end before the start gives what the formula gives; nothing is hidden
      {Extent({1, 0, 1}, {0, 0, 1}), PanelGeometry{100, 16, 63}, {1008, -1007}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChsToSectors(c.x, c.g), c.want) << c.want.StartSect << "/" << c.want.SectCount;
  }
}

// The largest fields on the largest header reach beyond 64 bits: the sums
// wrap modulo 2^64 (found by panel_fuzz; signed, they overflowed).
TEST(ChsToSectors, LargestFieldsWrapInsteadOfOverflowing) {
  const PanelGeometry g{65535, 65535, 65535};
  const ChsAddress far{INT32_MAX, INT32_MAX, INT32_MAX};
  const SectorExtent x = ChsToSectors(Extent({0, 0, 1}, far), g);
  const uint64_t expected = ((uint64_t{INT32_MAX} * 65535 + INT32_MAX) * 65535) + INT32_MAX - 1 + 1;
  EXPECT_EQ(x.SectCount, static_cast<int64_t>(expected));
  EXPECT_EQ(ChsToSectors(Extent(far, far), g).SectCount, 1);
}

TEST(ToHeaderWord, ClampsToTheWord) {
  EXPECT_EQ(ToHeaderWord(0), 0);
  EXPECT_EQ(ToHeaderWord(1000), 1000);
  EXPECT_EQ(ToHeaderWord(65535), 65535);
  EXPECT_EQ(ToHeaderWord(100'000), 65535);
  EXPECT_EQ(ToHeaderWord(-1), 0);
}
