// The document with the GUID partition table beside its image: a 64 MiB disk
// partitioned by sgdisk, saved by the built vorstal (BIOS_DISKS names the
// image, never a disk of this machine) into DISK.MBR and DISK.GPT, loaded.
// The GPT is shown with its findings on the image as edited, and never
// written; a save that changes the image parts it from the GPT file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/editordocument.h"
#include "mbr/gpttypes.h"
#include "testkit/gptdisk.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using mbr::CompanionState;
using mbr::GptFindingKind;
using testkit::ReadAll;

constexpr uint64_t kDiskSectors = 64 * 1024 * 1024 / 512;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  const std::string s = ReadAll(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<std::streamsize>(bytes.size()));
}

std::vector<GptFindingKind> Kinds(const std::vector<mbr::GptFinding>& findings) {
  std::vector<GptFindingKind> kinds;
  for (const mbr::GptFinding& f : findings) kinds.push_back(f.Kind);
  return kinds;
}

class GptDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveTools({"/usr/sbin/sgdisk"})) GTEST_SKIP() << "sgdisk is not installed";
    std::string error;
    ASSERT_TRUE(testkit::MakeSgdiskDisk(disk_, kDiskSectors * 512,
                                        {"-n1:0:+1M", "-t1:ef02", "-c1:bios", "-n2:0:+8M", "-t2:ef00", "-c2:EFI",
                                         "-n3:0:0", "-t3:8300", "-c3:Wurzel \xC3\xA4"},
                                        &error))
        << error;
    const e2e::RunResult r = testkit::RunOnImage("vorstal", disk_, scratch_.Path(), {"disk"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(fs::exists(gpt_)) << r.out;
    ASSERT_TRUE(doc_.Load(image_.string()));
  }

  testkit::ScratchFolder scratch_{"orvane-gpt"};
  fs::path disk_ = scratch_ / "disk.img";
  fs::path image_ = scratch_ / "DISK.MBR";
  fs::path gpt_ = scratch_ / "DISK.GPT";
  EditorDocument doc_;
};

TEST_F(GptDocument, ThePartitionsOfTheGptFileAreShownBesideTheProtectiveMbr) {
  EXPECT_EQ(doc_.GptRead().State, CompanionState::Taken);
  EXPECT_EQ(doc_.GptRead().Path, gpt_.string());
  ASSERT_TRUE(doc_.Gpt());
  const std::vector<mbr::GptPartition>& parts = doc_.GptPartitions();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].FirstLba, 2048u);
  EXPECT_EQ(parts[0].LastLba, 4095u);
  EXPECT_STREQ(mbr::GptTypeName(parts[1].Type), "EFI System");
  EXPECT_EQ(parts[2].Name, "Wurzel \xC3\xA4");
  EXPECT_EQ(parts[2].LastLba, kDiskSectors - 34);
  EXPECT_TRUE(doc_.GptFindings().empty());
  // The image is what it always was: its one protective entry, edited as ever.
  EXPECT_EQ(doc_.RowCount(), 4);
  EXPECT_EQ(doc_.Row(1).PartType, 0xEE);
  ASSERT_EQ(doc_.Findings().size(), 1u);
  EXPECT_EQ(doc_.Findings().front().Kind, mbr::FindingKind::ProtectiveTable);
  const PartitionMapModel map = doc_.GptMap();
  EXPECT_EQ(map.Sectors, kDiskSectors);
  ASSERT_EQ(map.Blocks.size(), 3u);
  EXPECT_EQ(map.Blocks[1].Label, "EFI System");
  EXPECT_EQ(map.Blocks[2].First, 2048u + 2048u + 16384u);
  EXPECT_TRUE(map.Overlaps.empty());
}

TEST_F(GptDocument, TheGptFindingsFollowTheMbrAsEditedAndTheFilesCopies) {
  // The protective entry cut short: the GPT check sees the MBR as it would be saved.
  RowEdit edit{false, {}, 0xEE, 1, 4095};
  edit.Extent = *SectorsToChs(1, 4095, doc_.PanelGeometryOf());
  doc_.UpdateRow(1, edit);
  EXPECT_EQ(Kinds(doc_.GptFindings()), std::vector{GptFindingKind::ProtectiveNotCovering});
  doc_.Undo();
  EXPECT_TRUE(doc_.GptFindings().empty());

  // A GPT file whose primary header is damaged: named, the backup's partitions shown.
  mbr::GptFile file = *mbr::DecodeGptFile(ReadBytes(gpt_));
  file.Primary->Header[40] ^= 1;
  WriteBytes(gpt_, mbr::EncodeGptFile(file));
  ASSERT_TRUE(doc_.Load(image_.string()));
  EXPECT_EQ(Kinds(doc_.GptFindings()), std::vector{GptFindingKind::HeaderCrc});
  EXPECT_EQ(doc_.GptFindings().front().Arguments.front(), "primary");
  EXPECT_EQ(doc_.GptPartitions().size(), 3u);
}

TEST_F(GptDocument, NeverWrittenAndPartedFromTheImageByASaveThatChangesIt) {
  const std::string gptBytes = ReadAll(gpt_);
  // The image saved as it is: still its GPT file's.
  doc_.SaveAs(image_.string());
  EXPECT_EQ(doc_.GptRead().State, CompanionState::Taken);
  // Saved elsewhere: no GPT file there, and none is written.
  doc_.SaveAs((scratch_ / "OTHER.MBR").string());
  EXPECT_EQ(doc_.GptRead().State, CompanionState::Absent);
  EXPECT_FALSE(doc_.Gpt());
  EXPECT_FALSE(fs::exists(scratch_ / "OTHER.GPT"));
  // An edit saved over the image: the GPT file no longer belongs to it.
  ASSERT_TRUE(doc_.Load(image_.string()));
  mbr::DiskGeometry g = doc_.Geometry();
  g.Cylinders -= 1;
  doc_.SetGeometry(g);
  EXPECT_EQ(doc_.GptRead().State, CompanionState::Taken);
  doc_.SaveAs(image_.string());
  EXPECT_EQ(doc_.GptRead().State, CompanionState::OtherImage);
  EXPECT_FALSE(doc_.Gpt());
  EXPECT_TRUE(doc_.GptPartitions().empty());
  EXPECT_TRUE(doc_.GptFindings().empty());
  EXPECT_EQ(ReadAll(gpt_), gptBytes);
}

}  // namespace
