// The table check on what a user makes in orvane: Default.mbr with one NTFS
// entry entered as first sector and count, its CHS computed by the edit
// panel's rules, the count read back from CHS, and encoded. Active was not
// checked, which is the one thing worth saying.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "editor/chsextent.h"
#include "mbr/tablecheck.h"
#include "testkit/runprogram.h"

TEST(TableCheck, DefaultImageWithAnEntryMadeInOrvane) {
  const std::filesystem::path file = std::filesystem::path(e2e::BinDir()) / "Default.mbr";
  std::array<uint8_t, mbr::kImageSize> bytes{};
  ASSERT_TRUE(std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), bytes.size()))
      << file;
  auto image = mbr::MbrImage::FromFileBytes(bytes);
  ASSERT_TRUE(image);
  const mbr::DiskGeometry g = image->Geometry();
  const mbr::DiskFacts facts{g, std::nullopt};
  EXPECT_TRUE(mbr::CheckTable(image->Sector(), facts).empty()) << "the empty table";

  const PanelGeometry panel{g.Cylinders, g.Heads, g.SectorsPerTrack};
  const auto chs = SectorsToChs(63, 12'800'000, panel);
  ASSERT_TRUE(chs);
  const SectorExtent sectors = ChsToSectors(*chs, panel);
  mbr::PartitionRow row;
  row.PartType = 0x07;
  row.StartCyl = static_cast<int32_t>(chs->Start.Cyl);
  row.StartHead = static_cast<int32_t>(chs->Start.Head);
  row.StartSector = static_cast<int32_t>(chs->Start.Sector);
  row.EndCyl = static_cast<int32_t>(chs->End.Cyl);
  row.EndHead = static_cast<int32_t>(chs->End.Head);
  row.EndSector = static_cast<int32_t>(chs->End.Sector);
  image->SetEntry(1, mbr::EncodeRow(row, sectors.StartSect, sectors.SectCount));

  const auto found = mbr::CheckTable(image->Sector(), facts);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Kind, mbr::FindingKind::NoActiveEntry);
  EXPECT_EQ(found[0].Level, mbr::Severity::Note);
  EXPECT_EQ(found[0].Entries, std::vector<int>{1});
}
