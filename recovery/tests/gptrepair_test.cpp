// The GPT rebuilt from its other copy, on disks of sgdisk with one copy damaged.
#include "recovery/gptrepair.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mbr/imagefingerprint.h"
#include "mbr/partitiontypes.h"
#include "testkit/gptdisk.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
// 131072 sectors of 512 bytes make 64 MiB, so the backup header lies in the last sector, 131071.
// The expected lines below spell that number out and must change with this size.
constexpr uint64_t kSectors = 131072;
const mbr::DiskGeometry kGeometry{8, 255, 63, 512};

// Gives each test a new disk, read while both copies are intact. That reading is the expected
// result as well as the source for undoing damage, so tests alter copies of it and leave the
// member alone.
class GptRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveTools({"/usr/sbin/sgdisk"})) GTEST_SKIP() << "sgdisk is not installed";
    std::string error;
    ASSERT_TRUE(testkit::MakeSgdiskDisk(image_, kSectors * 512, {"-n1:0:+8M", "-n2:0:0", "-t2:8e00"}, &error)) << error;
    original_ = testkit::ReadImageGpt(image_);
    const std::vector<uint8_t> s = testkit::ReadSectors(image_, 0, 1);
    std::copy(s.begin(), s.end(), mbr_.begin());
  }

  // Must stay declared before the image path, which is built from it: members are initialised in
  // the order of their declaration.
  testkit::ScratchFolder scratch_{"gptrepair-test"};
  fs::path image_ = scratch_ / "disk.img";
  mbr::GptReading original_;
  dos::SectorBuffer mbr_{};
};

TEST_F(GptRepairTest, TheIntactCopyRebuildsTheDamagedOneAsSgdiskWroteIt) {
  struct Case {
    uint64_t lba;
    dos::GptRepair::Used from;
    const char* line;
  };
  const Case cases[] = {
      {1, dos::GptRepair::Used::Backup,
       "GUID partition table rebuilt from its backup copy at sector 131071 (the primary copy: no GPT header)"},
      {kSectors - 1, dos::GptRepair::Used::Primary,
       "GUID partition table rebuilt from its primary copy at sector 1 (the backup copy: no GPT header)"},
      {5, dos::GptRepair::Used::Backup,  // in the primary's array
       "GUID partition table rebuilt from its backup copy at sector 131071 (the primary copy: partition entry array "
       "CRC wrong)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lba);
    mbr::GptReading gpt = original_;
    // Refers into the local reading, so the damage never reaches the fixture's.
    mbr::GptCopy& damaged = c.lba == kSectors - 1 ? *gpt.Backup : *gpt.Primary;
    // The primary's array starts at sector 2, so its byte 3 * 512 = 1536 is the first of sector 5.
    // One flipped bit there leaves the header whole and breaks only the array's CRC; the other
    // cases blank the header itself.
    if (c.lba == 5) damaged.Entries[3 * 512] ^= 1; else damaged.Header.assign(512, 0);
    // The damage goes through the image and is read back, so the reader itself has to find the
    // problem that the expected line names.
    const mbr::GptReading read = [&] {
      testkit::WriteSectors(image_, damaged.HeaderLba, damaged.Header);
      testkit::WriteSectors(image_, damaged.EntriesLba, damaged.Entries);
      return testkit::ReadImageGpt(image_);
    }();
    const std::optional<dos::GptRepair> repair = dos::PlanGptRepair(read, kSectors, mbr_, kGeometry);
    ASSERT_TRUE(repair);
    EXPECT_EQ(repair->From, c.from);
    EXPECT_EQ(repair->Line, c.line);
    EXPECT_EQ(repair->File.Primary, original_.Primary);
    EXPECT_EQ(repair->File.Backup, original_.Backup);
    EXPECT_EQ(repair->Mbr, mbr_);  // sgdisk's protective MBR kept
    EXPECT_EQ(repair->File.Fingerprint, mbr::FingerprintOf(mbr::MbrImage::FromParts(kGeometry, repair->Mbr).Bytes()));
    // The cases share one image: without this the second would find both copies damaged, and then
    // no repair is planned.
    testkit::WriteCopy(image_, *original_.Primary);
    testkit::WriteCopy(image_, *original_.Backup);
  }
}

TEST_F(GptRepairTest, ALostMbrBecomesAProtectiveOneWithTheBootCodeKept) {
  mbr::GptReading gpt = original_;
  // Only the verdict is set; the copy's bytes stay good, so the plan has to go by the recorded
  // problem.
  gpt.PrimaryProblem = mbr::GptProblem::HeaderCrc;
  // Without the boot signature in its last two bytes this sector is no valid MBR; the checks below
  // want it added and the other two bytes kept.
  dos::SectorBuffer zeroed{};
  zeroed[0] = 0xEB;  // boot code
  zeroed[440] = 0x12;  // disk signature
  const std::optional<dos::GptRepair> repair = dos::PlanGptRepair(gpt, kSectors, zeroed, kGeometry);
  ASSERT_TRUE(repair);
  EXPECT_EQ(repair->Mbr[0], 0xEB);
  EXPECT_EQ(repair->Mbr[440], 0x12);
  EXPECT_TRUE(mbr::HasBootSignature(repair->Mbr));
  const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(repair->Mbr, 1));
  EXPECT_EQ(e.PartType, mbr::kProtectiveType);
  EXPECT_EQ(e.StartLba, 1u);
  // From sector 1 to the disk's end: 131072 - 1 = 131071 sectors.
  EXPECT_EQ(e.SectorCount, kSectors - 1);
  // the same entry as sgdisk's, CHS bytes and all
  EXPECT_EQ(mbr::SectorEntry(repair->Mbr, 1), mbr::SectorEntry(mbr_, 1));
}

TEST_F(GptRepairTest, NothingWhenBothCopiesAreIntactOrBothDamaged) {
  EXPECT_FALSE(dos::PlanGptRepair(original_, kSectors, mbr_, kGeometry));
  mbr::GptReading gpt = original_;
  gpt.PrimaryProblem = mbr::GptProblem::HeaderCrc;
  gpt.BackupProblem = mbr::GptProblem::EntriesCrc;
  EXPECT_FALSE(dos::PlanGptRepair(gpt, kSectors, mbr_, kGeometry));
}

}  // namespace
