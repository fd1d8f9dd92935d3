// The GPT in vorstal: what a save keeps of a disk's GPT (PlanGptSave) and
// the plan of writing a GPT file back (PlanGptRestore), on disks of sgdisk.
#include "vorstal/gptplan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mbr/imagefingerprint.h"
#include "testkit/gptdisk.h"
#include "testkit/testkit.h"
#include "vorstal/gptsave.h"

namespace {

namespace fs = std::filesystem;
// Every address in the tests follows from this: the primary header is at sector 1 with its array
// at 2 to 33, the backup array at 131039 to 131070 and the backup header at 131071.
constexpr uint64_t kSectors = 131072;  // 64 MiB

// GoogleTest builds a new fixture for each test, so each starts from its own undamaged disk;
// within one test, damage to the image stays until it is written over.
class GptPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveTools({"/usr/sbin/sgdisk"})) GTEST_SKIP() << "sgdisk is not installed";
    std::string error;
    ASSERT_TRUE(testkit::MakeSgdiskDisk(image_, kSectors * 512, {"-n1:0:+8M", "-t1:ef00", "-n2:0:0", "-t2:8300"}, &error))
        << error;
    gpt_ = testkit::ReadImageGpt(image_);
    const std::vector<uint8_t> s = testkit::ReadSectors(image_, 0, 1);
    std::copy(s.begin(), s.end(), mbr_.begin());
  }

  // The plan's save of the disk as it is now.
  dos::GptSave Save() {
    // Read again on each call so that damage done since SetUp is seen; tests may compare the save
    // with gpt_ afterwards.
    gpt_ = testkit::ReadImageGpt(image_);
    const std::optional<dos::GptSave> save = dos::PlanGptSave(gpt_, mbr_, kSectors, "DISK.MBR", imageBytes_);
    EXPECT_TRUE(save);
    return save.value_or(dos::GptSave{});
  }

  // The target: this disk with the sectors the plan writes as they are now.
  dos::GptTarget Target(const mbr::GptFile& file) const {
    dos::GptTarget t;
    t.DiskSectors = kSectors;
    // Present gets an entry only for a sector the plan will replace, so erasing one entry is how a
    // case makes a sector unreadable.
    for (const uint64_t lba : dos::GptRestoreLbas(file)) {
      const std::vector<uint8_t> s = testkit::ReadSectors(image_, lba, 1);
      std::copy(s.begin(), s.end(), t.Present[lba].begin());
    }
    t.PresentGpt = testkit::ReadImageGpt(image_);
    return t;
  }

  void Corrupt(uint64_t lba) {
    std::vector<uint8_t> s = testkit::ReadSectors(image_, lba, 1);
    // The flip always changes the byte, and no CRC is recomputed, so the copy owning this sector
    // stops being intact. A second call on the same sector would undo the first.
    s[40] ^= 0xFF;  // in a header's fields, in an array's first entry
    testkit::WriteSectors(image_, lba, s);
  }

  testkit::ScratchFolder scratch_{"gptplan-test"};
  // Initialised from scratch_, which therefore has to be declared before it.
  fs::path image_ = scratch_ / "disk.img";
  mbr::GptReading gpt_;
  dos::SectorBuffer mbr_{};
  // Save() passes these bytes to the plan and the tests fingerprint the same ones for the restore,
  // so the two match unless a case alters the fingerprint.
  std::vector<uint8_t> imageBytes_ = std::vector<uint8_t>(520, 0x5A);
};

TEST_F(GptPlan, SaveKeepsTheIntactCopiesAndNamesADamagedOne) {
  dos::GptSave save = Save();
  EXPECT_EQ(save.FileName, "DISK.GPT");
  EXPECT_EQ(save.Lines, std::vector<std::string>{"GUID partition table with 2 partitions saved to DISK.GPT"});
  ASSERT_TRUE(save.File);
  EXPECT_EQ(save.File->Fingerprint, mbr::FingerprintOf(imageBytes_));
  EXPECT_TRUE(save.File->Primary && save.File->Backup);

  Corrupt(1);
  save = Save();
  EXPECT_EQ(save.Lines, (std::vector<std::string>{"The primary GUID partition table at sector 1 is not saved: header CRC wrong",
                                                  "GUID partition table with 2 partitions saved to DISK.GPT"}));
  ASSERT_TRUE(save.File);
  EXPECT_FALSE(save.File->Primary);
  EXPECT_EQ(save.File->Backup, gpt_.Backup);

  // The backup header itself is untouched, but the array CRC it carries no longer matches. With
  // the primary damaged above, neither copy is left to save.
  Corrupt(kSectors - 33);  // the backup's array too
  save = Save();
  EXPECT_FALSE(save.File);
  EXPECT_EQ(save.Lines.back(), "No intact copy of the GUID partition table: no GPT file saved");

  // No header at sector 1 and no protective entry: an MBR disk, nothing of a GPT saved.
  testkit::WriteSectors(image_, 1, std::vector<uint8_t>(512, 0));
  mbr_.fill(0);
  // Called directly because Save() expects a plan to come back, and here there must be none.
  EXPECT_FALSE(dos::PlanGptSave(testkit::ReadImageGpt(image_), mbr_, kSectors, "DISK.MBR", imageBytes_));
}

// Each copy takes 33 writes, 32 of array and then its header, so the headers fall at indexes 32
// and 65. A header carries its array's CRC; written last, it never stands over an array still to
// be replaced.
TEST_F(GptPlan, RestoreWritesBothCopiesArrayBeforeHeaderPrimaryFirst) {
  const mbr::GptFile file = *Save().File;
  const dos::GptRestorePlan plan = dos::PlanGptRestore(file, mbr::FingerprintOf(imageBytes_), Target(file));
  ASSERT_FALSE(plan.Refusal) << *plan.Refusal;
  ASSERT_EQ(plan.Writes.size(), 66u);
  EXPECT_EQ(plan.Writes[0].Lba, 2u);
  EXPECT_EQ(plan.Writes[32].Lba, 1u);
  EXPECT_EQ(plan.Writes[33].Lba, kSectors - 33);
  EXPECT_EQ(plan.Writes[65].Lba, kSectors - 1);
  for (const dos::GptSectorWrite& w : plan.Writes) EXPECT_EQ(w.Old, w.New) << w.Lba;  // the disk as saved
}

TEST_F(GptPlan, ACopyHeldAloneIsWrittenWithTheOtherRebuiltFromIt) {
  const std::vector<uint8_t> head = testkit::ReadSectors(image_, 1, 33);
  const std::vector<uint8_t> tail = testkit::ReadSectors(image_, kSectors - 33, 33);
  for (const uint64_t damaged : {uint64_t{1}, kSectors - 1}) {
    SCOPED_TRACE(damaged);
    // Both copies are put back first, since the previous round left them zeroed.
    testkit::WriteSectors(image_, 1, head);
    testkit::WriteSectors(image_, kSectors - 33, tail);
    Corrupt(damaged);
    const mbr::GptFile file = *Save().File;
    // Exactly one copy is in the file, so the other one in the plan can only come from a rebuild.
    ASSERT_NE(file.Primary.has_value(), file.Backup.has_value());
    // the disk zapped since: both copies gone
    testkit::WriteSectors(image_, 1, std::vector<uint8_t>(33 * 512, 0));
    testkit::WriteSectors(image_, kSectors - 33, std::vector<uint8_t>(33 * 512, 0));
    const dos::GptRestorePlan plan = dos::PlanGptRestore(file, mbr::FingerprintOf(imageBytes_), Target(file));
    ASSERT_FALSE(plan.Refusal) << *plan.Refusal;
    ASSERT_EQ(plan.Writes.size(), 66u);
    // what sgdisk wrote, the rebuilt copy byte for byte
    for (const dos::GptSectorWrite& w : plan.Writes) {
      EXPECT_EQ(w.Old, dos::SectorBuffer{});
      // Finds the sector in the saved originals: sector 2 is at byte 512 of head, and sector
      // 131071 at byte 32 * 512 = 16384 of tail.
      const uint8_t* wanted = w.Lba < 34 ? &head[(w.Lba - 1) * 512] : &tail[(w.Lba - (kSectors - 33)) * 512];
      EXPECT_TRUE(std::equal(w.New.begin(), w.New.end(), wanted)) << "sector " << w.Lba;
    }
  }
}

TEST_F(GptPlan, RefusalsNameTheirReasonAndWriteNothing) {
  const mbr::GptFile file = *Save().File;
  const mbr::ImageFingerprint image = mbr::FingerprintOf(imageBytes_);
  struct Case {
    const char* name;
    // Each change spoils one thing in fresh copies of a file, fingerprint and target that match,
    // so the refusal can only come from that change.
    std::function<void(mbr::GptFile&, mbr::ImageFingerprint&, dos::GptTarget&)> change;
    std::string reason;
  };
  const Case cases[] = {
      {"another image", [](auto&, auto& fp, auto&) { fp[0] ^= 1; }, "it was not saved with this image"},
      {"a smaller disk", [](auto&, auto&, auto& t) { t.DiskSectors = 2097152 / 64; }, "saved from a disk of another size"},
      {"4096-byte sectors", [](auto&, auto&, auto& t) { t.SectorSize = 4096; },
       "saved from a disk with sectors of another size"},
      {"another disk GUID",
       [](auto&, auto&, auto& t) {
         // Byte 60 lies within the disk GUID, bytes 56 to 71 of the header. Sealing it again keeps
         // the header valid, so it counts as another disk's GPT and not as a damaged one; the
         // backup on the target still has the saved GUID.
         t.PresentGpt->Primary->Header[60] ^= 1;
         mbr::SealGptHeader(t.PresentGpt->Primary->Header);
       },
       "disk GUID differs from the GPT on the target"},
      {"an unreadable sector", [](auto&, auto&, auto& t) { t.Present.erase(17); }, "sector 17 cannot be read"},
      {"both copies damaged",
       [](auto& f, auto&, auto&) {
         // The two copies fail differently: the primary by its array's CRC, the backup by its
         // header's.
         f.Primary->Entries[5] ^= 1;
         f.Backup->Header[40] ^= 1;
       },
       "it holds no intact copy of the GUID partition table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mbr::GptFile f = file;
    mbr::ImageFingerprint fp = image;
    dos::GptTarget t = Target(file);
    c.change(f, fp, t);
    const dos::GptRestorePlan plan = dos::PlanGptRestore(f, fp, t);
    // Refusal is optional, and an empty one never equals a string, so a plan that goes ahead fails
    // here too.
    EXPECT_EQ(plan.Refusal, c.reason);
    EXPECT_TRUE(plan.Writes.empty());
  }
  // A damaged GPT on the target (its header's CRC wrong) is no reason to refuse.
  dos::GptTarget t = Target(file);
  // The same GUID byte as in the refused case, but left unsealed. The problem is set by hand
  // because the reading was made before the change.
  t.PresentGpt->Primary->Header[60] ^= 1;
  t.PresentGpt->PrimaryProblem = mbr::GptProblem::HeaderCrc;
  EXPECT_FALSE(dos::PlanGptRestore(file, image, t).Refusal);
}

}  // namespace
