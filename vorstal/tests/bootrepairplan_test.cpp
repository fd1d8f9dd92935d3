// The writes of a boot repair file: a record is written only while its backup
// on the disk still holds its bytes and its own sector does not; every other
// record is named with its reason, and the question names each volume once.
#include <gtest/gtest.h>

#include "vorstal/bootrepairplan.h"

namespace dos {
namespace {

mbr::SectorBytes Filled(uint8_t b) {
  mbr::SectorBytes s;
  s.fill(b);
  return s;
}

mbr::BootRepair Repair(uint64_t target, uint64_t backup, uint64_t volume, mbr::RepairedVolume kind, uint8_t fill) {
  return mbr::BootRepair{target, backup, volume, kind, Filled(fill)};
}

TEST(BootRepairPlan, WritesOnlyWhatItsBackupStillHolds) {
  using mbr::RepairedVolume;
  constexpr uint64_t kDisk = 1 << 20;
  struct Case {
    const char* what;
    mbr::BootRepair record;
    std::map<uint64_t, mbr::SectorBytes> present;  // the disk now, beside the record's sectors
    std::string reason;                            // empty: written
  };
  const mbr::BootRepair ntfs = Repair(2048, 104447, 2048, RepairedVolume::Ntfs, 0x11);
  const Case cases[] = {
      {"damaged, the backup as it was", ntfs, {{2048, Filled(0)}, {104447, Filled(0x11)}}, ""},
      {"its own sector unreadable", ntfs, {{104447, Filled(0x11)}}, ""},
      {"the backup changed", ntfs, {{2048, Filled(0)}, {104447, Filled(0x12)}},
       "its backup at sector 104 447 has changed since the recovery"},
      {"the backup unreadable", ntfs, {{2048, Filled(0)}}, "its backup at sector 104 447 cannot be read"},
      {"repaired already", ntfs, {{2048, Filled(0x11)}, {104447, Filled(0x11)}},
       "it holds its backup's bytes already"},
      {"beyond the disk", Repair(kDisk, kDisk + 6, kDisk, RepairedVolume::Fat32, 1), {}, "beyond the disk's end"},
      {"outside its volume's boot region", Repair(2048 + 12, 2048 + 24, 2048, RepairedVolume::Exfat, 1), {},
       "no boot sector of its volume"},
      {"before its volume", Repair(2047, 2054, 2048, RepairedVolume::Fat32, 1), {}, "no boot sector of its volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mbr::BootRepairFile file{{}, {c.record}};
    const BootRepairPlan plan = PlanBootRepairWrites(file, c.present, kDisk);
    if (c.reason.empty()) {
      ASSERT_EQ(plan.Writes.size(), 1u);
      EXPECT_EQ(plan.Writes[0].Lba, c.record.Target);
      EXPECT_EQ(plan.Writes[0].Sector, c.record.Sector);
      EXPECT_EQ(plan.Volumes, std::vector<std::string>{plan.Writes[0].Volume});
      EXPECT_TRUE(plan.Skipped.empty());
    } else {
      EXPECT_TRUE(plan.Writes.empty());
      EXPECT_TRUE(plan.Volumes.empty());
      ASSERT_EQ(plan.Skipped.size(), 1u);
      EXPECT_EQ(plan.Skipped[0].Reason, c.reason);
      EXPECT_EQ(plan.Skipped[0].Lba, c.record.Target);
    }
  }
}

// An exFAT's boot region of three damaged sectors and a FAT32's boot sector:
// four writes in the file's order, two volumes for the question, the sectors
// to read first.
TEST(BootRepairPlan, OneQuestionNamesEachVolumeOnce) {
  using mbr::RepairedVolume;
  mbr::BootRepairFile file;
  std::map<uint64_t, mbr::SectorBytes> disk;
  for (uint64_t i : {0, 1, 11}) {
    file.Records.push_back(Repair(206848 + i, 206860 + i, 206848, RepairedVolume::Exfat, static_cast<uint8_t>(i + 1)));
    disk[206860 + i] = Filled(static_cast<uint8_t>(i + 1));
  }
  file.Records.push_back(Repair(104448, 104454, 104448, RepairedVolume::Fat32, 0x77));
  disk[104454] = Filled(0x77);
  file.Records.push_back(file.Records.back());  // named twice: written once
  EXPECT_EQ(BootRepairSectors(file),
            (std::vector<uint64_t>{104448, 104454, 206848, 206849, 206859, 206860, 206861, 206871}));
  const BootRepairPlan plan = PlanBootRepairWrites(file, disk, 1 << 20);
  ASSERT_EQ(plan.Writes.size(), 4u);
  EXPECT_EQ(plan.Writes[3].Lba, 104448u);
  EXPECT_EQ(plan.Writes[0].Volume, "exFAT at sector 206 848");
  EXPECT_EQ(plan.Volumes, (std::vector<std::string>{"exFAT at sector 206 848", "FAT32 at sector 104 448"}));
  ASSERT_EQ(plan.Skipped.size(), 1u);
  EXPECT_EQ(plan.Skipped[0].Reason, "named twice");
}

}  // namespace
}  // namespace dos
