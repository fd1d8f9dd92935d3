/*
 * Checks the geometry determined for a disk of 131072 sectors.
 */
#include "geometry.h"

#include <gtest/gtest.h>

#include "testdisk.h"

namespace {

TEST(DetermineGeometry, SixtyFourMebibyteImage) {
  dos::TestDisk disk(131072);
  std::vector<std::string> lines;
  const auto w = [&](const std::string& l) { lines.push_back(l); };
  const auto r = dos::DetermineGeometry(0, disk, w, w);
  ASSERT_EQ(r.Status, dos::GeometryStatus::Ok);
  // 131072 / (16 × 63) gives 130 whole cylinders; the 32 sectors left over are not counted.
  EXPECT_EQ(r.Drive.Geometry, (mbr::DiskGeometry{130, 16, 63, 512}));
}

}  // namespace
