// The GPT file's round trip on sparse disks of sgdisk and sfdisk --label gpt:
// saved by vorstal (or rebuilt by mirkdale /r from the intact copy), the disk
// zapped or one copy damaged, then written back as the restore's plan says
// (sector 0 from the image, then PlanGptRestore's writes): sgdisk -v finds no
// problems and sfdisk --dump equals the original.
#include <gtest/gtest.h>

#include <filesystem>

#include "mbr/gptfile.h"
#include "mbr/imagefingerprint.h"
#include "testkit/gptdisk.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"
#include "vorstal/gptplan.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;
constexpr uint64_t kGiB = uint64_t{1} << 30;

struct Disk {
  const char* name;
  uint64_t bytes;
  bool sgdisk;
};
void PrintTo(const Disk& d, std::ostream* os) { *os << d.name; }

class GptRestoreE2e : public ::testing::TestWithParam<Disk> {
 protected:
  void SetUp() override {
    if (!testkit::HaveTools({"/usr/sbin/sgdisk", "/usr/sbin/sfdisk"})) GTEST_SKIP() << "sgdisk and sfdisk are needed";
    std::string error;
    if (GetParam().sgdisk) {
      ASSERT_TRUE(testkit::MakeSgdiskDisk(image_, GetParam().bytes,
                                          {"-n1:0:+512M", "-t1:ef00", "-c1:EFI", "-n2:0:+4G", "-t2:8200", "-n3:0:0",
                                           "-t3:8300", "-c3:root"},
                                          &error))
          << error;
    } else {
      ASSERT_TRUE(testkit::MakeSfdiskDisk(image_, GetParam().bytes,
                                          "size=1G, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=EFI\n"
                                          "size=16G, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                                          "size=8G, type=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC\n"
                                          "type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=home\n",
                                          &error))
          << error;
    }
    dump_ = Dump();
  }

  std::string Dump() const {
    const auto r = testkit::RunTool("sfdisk", {"--dump", image_.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args) const {
    return testkit::RunOnImage(program, image_, scratch_.Path(), std::move(args));
  }

  // What a restore of NAME.MBR with NAME.GPT writes: sector 0, then the plan's sectors.
  void Restore(const std::string& name) {
    const std::string image = ReadAll(scratch_ / (name + ".MBR"));
    const std::string bytes = ReadAll(scratch_ / (name + ".GPT"));
    ASSERT_EQ(image.size(), 520u);
    const auto file = mbr::DecodeGptFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(file);
    dos::GptTarget target;
    target.DiskSectors = testkit::SectorsOf(image_);
    for (const uint64_t lba : dos::GptRestoreLbas(*file)) {
      const std::vector<uint8_t> s = testkit::ReadSectors(image_, lba, 1);
      std::copy(s.begin(), s.end(), target.Present[lba].begin());
    }
    target.PresentGpt = testkit::ReadImageGpt(image_);
    const dos::GptRestorePlan plan = dos::PlanGptRestore(
        *file, mbr::FingerprintOf(std::vector<uint8_t>(image.begin(), image.end())), target);
    ASSERT_FALSE(plan.Refusal) << *plan.Refusal;
    testkit::WriteSectors(image_, 0, std::vector<uint8_t>(image.begin() + 8, image.end()));
    for (const dos::GptSectorWrite& w : plan.Writes)
      testkit::WriteSectors(image_, w.Lba, std::vector<uint8_t>(w.New.begin(), w.New.end()));
  }

  void ExpectAsOriginal() const {
    const auto v = testkit::RunTool("sgdisk", {"-v", image_.string()});
    EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
    EXPECT_NE(v.out.find("No problems found"), std::string::npos) << v.out;
    EXPECT_EQ(Dump(), dump_);
  }

  testkit::ScratchFolder scratch_{"gptrestore-e2e"};
  fs::path image_ = scratch_ / "disk.img";
  std::string dump_;
};

TEST_P(GptRestoreE2e, SavedThenZappedThenWrittenBack) {
  const auto r = Run("vorstal", {"disk"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto zap = testkit::RunTool("sgdisk", {"--zap-all", image_.string()});
  ASSERT_EQ(zap.exitCode, 0) << zap.out << zap.err;
  ASSERT_FALSE(testkit::ReadImageGpt(image_).Present());
  Restore("DISK");
  ExpectAsOriginal();
}

TEST_P(GptRestoreE2e, OneCopyDamagedRebuiltByMirkdaleThenWrittenBack) {
  const uint64_t last = testkit::SectorsOf(image_) - 1;
  const std::vector<uint8_t> head = testkit::ReadSectors(image_, 1, 1);
  const std::vector<uint8_t> tail = testkit::ReadSectors(image_, last, 1);
  for (const uint64_t damaged : {uint64_t{1}, last}) {
    SCOPED_TRACE(damaged);
    testkit::WriteSectors(image_, 1, head);
    testkit::WriteSectors(image_, last, tail);
    testkit::WriteSectors(image_, damaged, std::vector<uint8_t>(512, 0xE5));
    const auto r = Run("mirkdale", {"scan", "/r"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("GUID partition table rebuilt from its ") +
                         (damaged == 1 ? "backup copy at sector " + std::to_string(last) : "primary copy at sector 1")),
              std::string::npos)
        << r.out;
    Restore("SCAN");
    ExpectAsOriginal();
  }
}

TEST_P(GptRestoreE2e, AGptFileOfAnotherSizeIsRefused) {
  const auto r = Run("vorstal", {"disk"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string bytes = ReadAll(scratch_ / "DISK.GPT");
  const std::string image = ReadAll(scratch_ / "DISK.MBR");
  dos::GptTarget target;
  target.DiskSectors = kGiB / 512;  // a 1 GiB disk
  const auto plan = dos::PlanGptRestore(*mbr::DecodeGptFile(std::vector<uint8_t>(bytes.begin(), bytes.end())),
                                        mbr::FingerprintOf(std::vector<uint8_t>(image.begin(), image.end())), target);
  EXPECT_EQ(plan.Refusal, "saved from a disk of another size");
  EXPECT_TRUE(plan.Writes.empty());
}

INSTANTIATE_TEST_SUITE_P(Disks, GptRestoreE2e,
                         ::testing::Values(Disk{"sgdisk64GiB", 64 * kGiB, true}, Disk{"sfdisk2TiB", 2048 * kGiB, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
