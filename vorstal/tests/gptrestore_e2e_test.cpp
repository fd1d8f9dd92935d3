// The GPT file's round trip on sparse disks of sgdisk and sfdisk --label gpt
// (1 GiB to 2 TiB, 4 to 128 partitions, a hybrid MBR): saved by vorstal (or
// rebuilt by mirkdale /r from the intact copy), the disk zapped or one copy
// damaged, then "vorstal NAME /restore" answered yes: sgdisk -v finds no
// problems and sfdisk --dump equals the original; restoring the undo file
// gives back the zapped disk sector for sector, and its undo file the GPT
// again. A GPT file that does not belong to the disk or the image is refused
// and nothing is written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testkit/gptdisk.h"
#include "testkit/runprogram.h"
#include "testkit/terminalsession.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr const char* kYes = "yyyyyyyy";

// The data runs of a sparse file: [start, end) byte ranges (SEEK_DATA).
std::vector<std::pair<off_t, off_t>> DataRuns(const fs::path& p) {
  std::vector<std::pair<off_t, off_t>> runs;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return runs;
  for (off_t at = 0;;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    runs.emplace_back(data, hole);
    at = hole;
  }
  ::close(fd);
  return runs;
}

// Two sparse files of one size hold the same bytes: what is read where
// either holds data is the same (the holes of both read as zeros).
::testing::AssertionResult SameContents(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return ::testing::AssertionFailure() << "sizes differ";
  std::vector<std::pair<off_t, off_t>> runs = DataRuns(a);
  const auto more = DataRuns(b);
  runs.insert(runs.end(), more.begin(), more.end());
  for (const auto& [start, end] : runs)
    for (off_t at = start; at < end; at += 512) {
      const uint64_t lba = static_cast<uint64_t>(at) / 512;
      if (testkit::ReadSectors(a, lba, 1) != testkit::ReadSectors(b, lba, 1))
        return ::testing::AssertionFailure() << "sector " << lba << " differs";
    }
  return ::testing::AssertionSuccess();
}

struct Disk {
  const char* name;
  uint64_t bytes;
  bool sgdisk;
  int partitions;
  bool hybrid = false;
};
void PrintTo(const Disk& d, std::ostream* os) { *os << d.name; }

// A sparse disk of `d`: sgdisk's partitions of 4 MiB (the last to the end),
// an EFI system partition first; or an sfdisk script of as many.
void MakeDisk(const Disk& d, const fs::path& image) {
  std::string error;
  if (d.sgdisk) {
    std::vector<std::string> args{"-n1:0:+4M", "-t1:ef00", "-c1:EFI"};
    for (int k = 2; k <= d.partitions; ++k) {
      const std::string n = std::to_string(k);
      args.push_back("-n" + n + ":0:" + (k == d.partitions ? "0" : "+4M"));
      args.push_back("-c" + n + ":part " + n);
    }
    if (d.hybrid) args.push_back("-h1:2");
    ASSERT_TRUE(testkit::MakeSgdiskDisk(image, d.bytes, args, &error)) << error;
  } else {
    std::string script = "size=4M, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=EFI\n";
    for (int k = 2; k < d.partitions; ++k) script += "size=4M, type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F\n";
    script += "type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=home\n";
    ASSERT_TRUE(testkit::MakeSfdiskDisk(image, d.bytes, script, &error)) << error;
  }
}

class GptRestoreE2e : public ::testing::TestWithParam<Disk> {
 protected:
  void SetUp() override {
    if (!testkit::HaveTools({"/usr/sbin/sgdisk", "/usr/sbin/sfdisk"})) GTEST_SKIP() << "sgdisk and sfdisk are needed";
    MakeDisk(GetParam(), image_);
    if (HasFatalFailure()) return;
    dump_ = Dump();
    sector0_ = testkit::ReadSectors(image_, 0, 1);
    if (GetParam().hybrid) {
      ASSERT_NE(sector0_[446 + 16 + 4], 0) << "sgdisk -h made no hybrid MBR";  // an entry beside $EE
    }
  }

  std::string Dump() const {
    const auto r = testkit::RunTool("sfdisk", {"--dump", image_.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args, const std::string& keys = "") const {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = image_.string();  // never the machine's own disks
    o.workDir = scratch_.Path().string();
    o.stdinBytes = keys;
    o.timeoutMs = 120000;
    return e2e::Run(e2e::ProgramPath(program), o);
  }

  // "vorstal NAME /restore" answered yes: the GPT file named before the
  // first question, sector 0 and both copies written.
  void Restore(const std::string& name) {
    const auto r = Run("vorstal", {name, "/restore"}, kYes);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string n = std::to_string(GetParam().partitions);
    const std::size_t named = r.out.find(name + ".GPT holds the GUID partition table with " + n + " partitions (");
    EXPECT_LT(named, r.out.find("Restore MBR to")) << r.out;
    EXPECT_NE(r.out.find("MBR successfully restored!\nGUID partition table with " + n + " partitions restored from " +
                         name + ".GPT"),
              std::string::npos)
        << r.out;
  }

  // The whole GPT as made, and sector 0 as made (a hybrid MBR's entries too).
  void ExpectAsOriginal() const {
    const auto v = testkit::RunTool("sgdisk", {"-v", image_.string()});
    EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
    EXPECT_NE(v.out.find("No problems found"), std::string::npos) << v.out;
    EXPECT_EQ(Dump(), dump_);
    EXPECT_EQ(testkit::ReadSectors(image_, 0, 1), sector0_);
  }

  void Zap() const {
    if (GetParam().sgdisk) {
      const auto zap = testkit::RunTool("sgdisk", {"--zap-all", image_.string()});
      ASSERT_EQ(zap.exitCode, 0) << zap.out << zap.err;
    } else {
      const std::vector<uint8_t> zeros(33 * 512, 0);
      testkit::WriteSectors(image_, 1, zeros);
      testkit::WriteSectors(image_, testkit::SectorsOf(image_) - 33, zeros);
    }
    ASSERT_FALSE(testkit::ReadImageGpt(image_).Present());
  }

  testkit::ScratchFolder scratch_{"gptrestore-e2e"};
  fs::path image_ = scratch_ / "disk.img";
  std::string dump_;
  std::vector<uint8_t> sector0_;
};

TEST_P(GptRestoreE2e, SavedZappedRestoredUndoneAndRedone) {
  const auto save = Run("vorstal", {"disk"});
  ASSERT_EQ(save.exitCode, 0) << save.out << save.err;
  Zap();
  const fs::path zapped = scratch_ / "zapped.img";
  const auto copy = testkit::RunTool("cp", {"--sparse=always", image_.string(), zapped.string()});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;

  // A GPT file beside the undo file's name (of an earlier save under that
  // name) is removed with the stale undo chain file: it would stop the undo.
  fs::copy_file(scratch_ / "DISK.GPT", scratch_ / "DISK.UND.GPT");
  Restore("DISK");
  ExpectAsOriginal();
  EXPECT_FALSE(fs::exists(scratch_ / "DISK.UND.GPT"));

  // The undo file holds every sector the restore replaced; restoring it gives
  // the zapped disk back, and restoring its own undo file the GPT again.
  const auto undo = Run("vorstal", {"disk.und", "/restore"}, kYes);
  ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
  EXPECT_NE(undo.out.find("DISK.UND.EBR holds 66 sectors that a restore replaced"), std::string::npos) << undo.out;
  EXPECT_TRUE(SameContents(image_, zapped));
  const auto redo = Run("vorstal", {"disk.red", "/restore"}, kYes);
  ASSERT_EQ(redo.exitCode, 0) << redo.out << redo.err;
  ExpectAsOriginal();
}

TEST_P(GptRestoreE2e, OneCopyDamagedRebuiltByMirkdaleThenRestored) {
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

INSTANTIATE_TEST_SUITE_P(
    Disks, GptRestoreE2e,
    ::testing::Values(Disk{"sgdisk1GiB", kGiB, true, 4}, Disk{"sfdisk1GiB128", kGiB, false, 128},
                      Disk{"sgdisk64GiBHybrid", 64 * kGiB, true, 4, true}, Disk{"sfdisk64GiB", 64 * kGiB, false, 4},
                      Disk{"sgdisk2TiB128", 2048 * kGiB, true, 128}, Disk{"sfdisk2TiB", 2048 * kGiB, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// A GPT file that is not this disk's, or not this image's, is refused with its
// reason before the first question; nothing is written, no undo file made.
TEST(GptRestoreRefusal, AnotherDisksOrImagesGptFileWritesNothing) {
  if (!testkit::HaveTools({"/usr/sbin/sgdisk", "/usr/sbin/sfdisk"})) GTEST_SKIP() << "sgdisk and sfdisk are needed";
  testkit::ScratchFolder scratch{"gptrestore-refusal"};
  const fs::path big = scratch / "big.img", other = scratch / "other.img", small = scratch / "small.img";
  MakeDisk(Disk{"", 64 * kGiB, true, 4}, big);
  MakeDisk(Disk{"", 64 * kGiB, true, 4}, other);  // sgdisk gives it another disk GUID
  MakeDisk(Disk{"", kGiB, true, 4}, small);
  if (::testing::Test::HasFatalFailure()) return;
  const auto run = [&](const fs::path& disk, std::vector<std::string> args) {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = disk.string();
    o.workDir = scratch.Path().string();
    o.stdinBytes = kYes;
    o.timeoutMs = 120000;
    return e2e::Run(e2e::ProgramPath("vorstal"), o);
  };
  for (const auto& [disk, name] : {std::pair{big, "BIG"}, std::pair{other, "OTHER"}, std::pair{small, "SMALL"}}) {
    const auto r = run(disk, {name});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  // MIXED.MBR is SMALL's image beside BIG's GPT file (the protective MBRs of
  // BIG and OTHER are the same bytes, and so are their images).
  fs::copy_file(scratch / "SMALL.MBR", scratch / "MIXED.MBR");
  fs::copy_file(scratch / "BIG.GPT", scratch / "MIXED.GPT");

  const struct {
    const char* what;
    fs::path disk;
    std::string name, reason;
  } cases[] = {
      {"a 64 GiB disk's GPT onto 1 GiB", small, "BIG", "saved from a disk of another size"},
      {"onto a disk with another GPT", other, "BIG", "disk GUID differs from the GPT on the target"},
      {"beside another image", big, "MIXED", "it was not saved with this image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path before = scratch / "before.img";
    fs::remove(before);
    ASSERT_EQ(testkit::RunTool("cp", {"--sparse=always", c.disk.string(), before.string()}).exitCode, 0);
    const auto r = run(c.disk, {c.name, "/restore"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.name + ".GPT is not restored: " + c.reason + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.name + ".MBR is not restored without the GUID partition table of " + c.name +
                         ".GPT; nothing was written!"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Confirm"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(scratch / (c.name + ".UND")));
    EXPECT_TRUE(SameContents(c.disk, before));
  }
}

// The GPT file is read once, before the first question: one changed while
// it waits is not written, and neither is anything else.
TEST(GptRestoreRefusal, AGptFileChangedWhileTheQuestionWaitsWritesNothing) {
  if (!testkit::HaveTools({"/usr/sbin/sgdisk", "/usr/sbin/sfdisk"})) GTEST_SKIP() << "sgdisk and sfdisk are needed";
  testkit::ScratchFolder scratch{"gptrestore-changed"};
  const fs::path disk = scratch / "disk.img", before = scratch / "before.img";
  MakeDisk(Disk{"", kGiB, true, 4}, disk);
  if (::testing::Test::HasFatalFailure()) return;
  e2e::RunOptions o;
  o.env["BIOS_DISKS"] = disk.string();
  o.workDir = scratch.Path().string();
  o.args = {"disk"};
  ASSERT_EQ(e2e::Run(e2e::ProgramPath("vorstal"), o).exitCode, 0);
  testkit::WriteSectors(disk, 1, std::vector<uint8_t>(512, 0));
  ASSERT_EQ(testkit::RunTool("cp", {"--sparse=always", disk.string(), before.string()}).exitCode, 0);
  std::string gpt = ReadAll(scratch / "DISK.GPT");

  o.args = {"disk", "/restore"};
  e2e::TerminalSession session(e2e::ProgramPath("vorstal"), o);
  ASSERT_TRUE(session.WaitFor("Confirm (Y/N):"));
  gpt[100] ^= 1;
  std::ofstream(scratch / "DISK.GPT", std::ios::binary | std::ios::trunc) << gpt;
  session.Type("y");
  auto r = session.Finish();
  std::erase(r.out, '\r');
  EXPECT_NE(r.out.find("Confirm (Y/N):YES\nDISK.GPT changed while the question waited; nothing was written!\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(SameContents(disk, before));
  EXPECT_FALSE(fs::exists(scratch / "DISK.UND"));
}

}  // namespace
