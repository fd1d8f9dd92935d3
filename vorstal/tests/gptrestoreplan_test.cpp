// The restore's plan with a GPT file beside the image, as a table of cases on
// a disk of sgdisk: the lines before the first question, the sectors written
// after sector 0 (both copies by LBA), the refusals that stop the restore
// before anything is written, /table and /code; and the undo companion that
// puts every replaced sector back, zeros included.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "mbr/gptfile.h"
#include "mbr/imagefingerprint.h"
#include "testkit/gptdisk.h"
#include "testkit/testkit.h"
#include "vorstal/gptplan.h"
#include "vorstal/restoreplan.h"

namespace {

namespace fs = std::filesystem;
using dos::PlanStep;
using dos::RestoreReads;
using dos::SectorBuffer;
using dos::SectorRole;

constexpr uint64_t kSectors = 131072;  // 64 MiB
constexpr const char* kDisk = "Drive 0 is disk.img: 131072 sectors (67.1 MB, 64.0 MiB)";
constexpr const char* kFirst = "? Restore MBR to DISK.MBR - Confirm (Y/N):";
constexpr const char* kAnyway = "? Restore anyway - Confirm (Y/N): ";
constexpr const char* kProtective =
    "Note: The disk holds a GUID partition table: entry 1 (type $EE) only protects it, and the disk's partitions "
    "are listed there, not in this table.";
constexpr const char* kGptLine = "DISK.GPT holds the GUID partition table with 2 partitions (66 sectors), restored after the MBR";
constexpr const char* kStop = "! DISK.MBR is not restored without the GUID partition table of DISK.GPT; nothing was written!";

std::vector<std::string> Transcript(const dos::RestorePlan& plan) {
  std::vector<std::string> out;
  for (const PlanStep& step : plan.Steps) {
    for (const dos::PlanLine& line : step.Lines)
      out.push_back((step.What == PlanStep::Kind::Stop ? "! " : "") + line.Text());
    if (step.What == PlanStep::Kind::Ask) out.push_back("? " + step.Prompt.Text());
  }
  return out;
}

class GptRestorePlan : public ::testing::Test {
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

  dos::DriveGeometry Drive() const {
    dos::DriveGeometry d;
    d.Geometry = {130, 16, 63, 512};
    d.Extensions = true;
    d.DiskSectors = kSectors;
    return d;
  }

  // A restore of DISK.MBR (the disk's sector 0) with its GPT file, onto the
  // disk zapped: every sector of both copies reads as zeros, no GPT present.
  RestoreReads Reads(const SectorBuffer& imageSector) const {
    RestoreReads r;
    r.ImageName = "DISK.MBR";
    r.Image = mbr::MbrImage::FromParts(Drive().Geometry, imageSector);
    r.Drive = Drive();
    r.DiskName = "disk.img";
    r.PresentMbr = SectorBuffer{};
    r.SectorOne = SectorBuffer{};
    r.UndoName = "DISK.UND";
    r.UndoCompanionName = "DISK.UND.EBR";
    r.Gpt.Name = "DISK.GPT";
    r.Gpt.File = mbr::GptFile{512, kSectors, mbr::FingerprintOf(r.Image->Bytes()), gpt_.Primary, gpt_.Backup};
    for (const uint64_t lba : dos::RestoreSectorsToRead(r)) r.Present[lba] = SectorBuffer{};
    return r;
  }
  RestoreReads Reads() const { return Reads(mbr_); }

  // The sectors of both copies in the order written: each array, then its header.
  std::vector<std::pair<uint64_t, SectorRole>> GptWrites() const {
    std::vector<std::pair<uint64_t, SectorRole>> w{{0, SectorRole::Mbr}};
    for (uint64_t lba = 2; lba < 34; ++lba) w.emplace_back(lba, SectorRole::Gpt);
    w.emplace_back(1, SectorRole::Gpt);
    for (uint64_t lba = kSectors - 33; lba < kSectors - 1; ++lba) w.emplace_back(lba, SectorRole::Gpt);
    w.emplace_back(kSectors - 1, SectorRole::Gpt);
    return w;
  }

  testkit::ScratchFolder scratch_{"gptrestoreplan-test"};
  fs::path image_ = scratch_ / "disk.img";
  mbr::GptReading gpt_;
  SectorBuffer mbr_{};
};

TEST_F(GptRestorePlan, StepsAndWritesForWhatWasRead) {
  using W = std::vector<std::pair<uint64_t, SectorRole>>;
  const W all = GptWrites();
  const W mbrOnly{{0, SectorRole::Mbr}};
  const auto refused = [](const std::string& reason) { return "DISK.GPT is not restored: " + reason; };
  const struct {
    const char* what;
    std::function<void(RestoreReads&)> change;
    std::vector<std::string> transcript;
    W writes;
  } cases[] = {
      {"a zapped disk: sector 0, then both copies by LBA", [](RestoreReads&) {},
       {kDisk, kProtective, kGptLine, kFirst}, all},
      {"the same GPT still on the disk: written all the same",
       [this](RestoreReads& r) { r.PresentGpt = gpt_; }, {kDisk, kProtective, kGptLine, kFirst}, all},
      {"/table: the GPT too",
       [](RestoreReads& r) { r.Parts = dos::RestoreParts{true, false}; }, {kDisk, kProtective, kGptLine, kFirst}, all},
      {"/code: never the GPT", [](RestoreReads& r) { r.Parts = dos::RestoreParts{false, true}; }, {kDisk, kFirst},
       mbrOnly},
      {"a disk of another size",
       [](RestoreReads& r) { r.Drive.DiskSectors = 2 * kSectors; },
       {"Drive 0 is disk.img: 262144 sectors (134.2 MB, 128.0 MiB)", kProtective,
        refused("saved from a disk of another size"), kStop},
       {}},
      {"another disk GUID on the target",
       [this](RestoreReads& r) {
         mbr::GptReading other = gpt_;
         other.Primary->Header[56] ^= 1;
         testkit::ResealCopy(*other.Primary);
         r.PresentGpt = other;
       },
       {kDisk, kProtective, refused("disk GUID differs from the GPT on the target"), kStop},
       {}},
      {"saved with another image",
       [](RestoreReads& r) { r.Gpt.File->Fingerprint[0] ^= 1; },
       {kDisk, kProtective, refused("it was not saved with this image"), kStop},
       {}},
      {"no GPT file", [](RestoreReads& r) {
         r.Gpt.File.reset();
         r.Gpt.Problem = "it is no GPT file";
       },
       {kDisk, kProtective, refused("it is no GPT file"), kStop}, {}},
      {"without the extensions",
       [](RestoreReads& r) { r.Drive.Extensions = false; },
       {kDisk, kProtective, refused("it cannot be restored through this BIOS: it has no Int 13 extensions"), kStop},
       {}},
      {"a sector to replace that cannot be read",
       [](RestoreReads& r) { r.Present.erase(kSectors - 1); },
       {kDisk, kProtective, refused("sector 131071 cannot be read"), kStop},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreReads r = Reads();
    c.change(r);
    const dos::RestorePlan plan = dos::PlanRestore(r);
    EXPECT_EQ(Transcript(plan), c.transcript);
    const bool stops = !plan.Steps.empty() && plan.Steps.back().What == PlanStep::Kind::Stop;
    W written;
    for (const dos::SectorWrite& w : plan.Writes) written.emplace_back(w.Lba, w.Role);
    EXPECT_EQ(stops ? W{} : written, c.writes);
  }
}

// The GPT guard is for an image without its GPT: with the GPT file written,
// an image without a $EE entry is not asked about; without it, it is.
TEST_F(GptRestorePlan, TheGuardIsNotAskedWhenTheGptIsWritten) {
  SectorBuffer plain = mbr_;
  plain[mbr::TableEntryOffset(1) + 4] = 0x83;
  RestoreReads r = Reads(plain);
  std::copy_n("EFI PART", 8, r.SectorOne->begin());
  const auto guard = "Drive 0 holds a GUID partition table, which the saved MBR would hide!";
  std::vector<std::string> shown = Transcript(dos::PlanRestore(r));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), guard), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kGptLine), 1);
  r.Gpt = {};
  shown = Transcript(dos::PlanRestore(r));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), guard), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kAnyway), 1);
}

// The GPT's findings stand with the table check's, before the first question.
TEST_F(GptRestorePlan, ShowsTheFindingsOfTheGptFile) {
  RestoreReads r = Reads();
  mbr::GptCopy& primary = *r.Gpt.File->Primary;
  // Partition 2 made to end past the last usable sector, in both copies.
  for (mbr::GptCopy* copy : {&primary, &*r.Gpt.File->Backup}) {
    mbr::PutLe64(&copy->Entries[128 + 40], kSectors - 2);
    testkit::ResealCopy(*copy);
  }
  const std::vector<std::string> shown = Transcript(dos::PlanRestore(r));
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[2].rfind("Error: ", 0), 0u) << shown[2];
  EXPECT_NE(shown[2].find("usable"), std::string::npos) << shown[2];
}

// The undo companion holds every sector the restore replaced, at its address;
// restoring the undo file writes each back as it was, zeros included, and not
// as a GPT (no copy of it is intact).
TEST_F(GptRestorePlan, TheUndoFilePutsEverySectorBack) {
  RestoreReads r = Reads();
  r.Present[kSectors - 1].fill(0xE5);
  const dos::RestorePlan plan = dos::PlanRestore(r);
  ASSERT_EQ(plan.Writes.size(), 67u);
  EXPECT_EQ(plan.CheckedFiles, (std::vector<std::string>{"DISK.MBR", "DISK.GPT"}));
  EXPECT_EQ(plan.Done.front().Text(), "GUID partition table with 2 partitions restored from DISK.GPT");
  const std::optional<mbr::ChainFile> undo = dos::UndoSectors(plan.Writes);
  ASSERT_TRUE(undo);
  ASSERT_EQ(undo->Records.size(), 66u);

  RestoreReads back;
  back.ImageName = "DISK.UND";
  back.Image = mbr::MbrImage::FromParts(Drive().Geometry, plan.Writes.front().Present);
  back.Drive = Drive();
  back.PresentMbr = plan.Writes.front().Bytes;
  back.SectorOne = plan.Writes[33].Bytes;  // the primary header, as restored
  back.UndoName = "DISK.RED";
  back.UndoCompanionName = "DISK.RED.EBR";
  back.Chain.Name = "DISK.UND.EBR";
  back.Chain.Chain = undo;
  back.Chain.Bytes = mbr::EncodeChainFile(*undo);
  for (std::size_t i = 1; i < plan.Writes.size(); ++i) back.Present[plan.Writes[i].Lba] = plan.Writes[i].Bytes;
  const dos::RestorePlan redo = dos::PlanRestore(back);
  ASSERT_EQ(redo.Writes.size(), plan.Writes.size());
  for (std::size_t i = 0; i < plan.Writes.size(); ++i) {
    EXPECT_EQ(redo.Writes[i].Lba, plan.Writes[i].Lba);
    EXPECT_EQ(redo.Writes[i].Bytes, plan.Writes[i].Present) << "sector " << plan.Writes[i].Lba;
    EXPECT_EQ(redo.Writes[i].Present, plan.Writes[i].Bytes);
  }
}

}  // namespace
