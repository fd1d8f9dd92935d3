// vorstal on the disks people have today: sparse images of 20 GiB, 500 GiB
// and 2 TiB made by sfdisk, their extended partitions beyond cylinder 1023
// and beyond 2^31 sectors, with 2 to 56 logical partitions. Save, wipe,
// restore, undo: sfdisk --dump and the images' data compared.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

#include "mbr/ebrchainfile.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;
using e2e::RunSystemTool;

void ZeroSector(const fs::path& p, uint64_t lba) {
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(lba * 512));
  f.write(std::string(512, '\0').data(), 512);
}

class VorstalAnySizeE2e : public ::testing::Test {
 protected:
  // A sparse disk of `bytes` with one primary partition of `primary`, an
  // extended partition over the rest and `logical` partitions of `size` in it.
  void MakeDisk(const fs::path& image, uint64_t bytes, const std::string& primary, int logical,
                const std::string& size) {
    std::ofstream(image).close();
    fs::resize_file(image, bytes);
    std::string script = "label: dos\nlabel-id: 0x5eed1e55\n,"  + primary + ",83\n,,5\n";
    for (int i = 0; i < logical; ++i) script += "," + size + ",83\n";
    const auto r = RunSystemTool("sfdisk", {"--quiet", "--no-reread", image.string()}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  std::string Dump(const fs::path& image) const {
    auto r = RunSystemTool("sfdisk", {"--dump", image.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first lines name the file; the table is the same wherever it lies.
    return r.out;
  }

  e2e::RunResult Vorstal(std::vector<std::string> args, const std::string& keys = "",
                         const std::string& disk = "") const {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = (disk.empty() ? image_.string() : disk) + settings_;  // never the machine's own disks
    o.stdinBytes = keys;
    o.workDir = dir_.string();
    o.timeoutMs = 60000;
    return e2e::Run(e2e::ProgramPath("vorstal"), o);
  }

  testkit::ScratchFolder scratch_{"vorstal-anysize-e2e"};
  fs::path dir_ = scratch_.Path();
  fs::path image_ = dir_ / "disk.img";
  std::string settings_;
};

TEST_F(VorstalAnySizeE2e, SaveWipeRestoreAndUndoOnLargeDisks) {
  const struct {
    const char* what;
    uint64_t bytes;
    std::string primary;
    int logical;
    std::string size;
  } cases[] = {
      {"20 GiB, 2 logical partitions beyond cylinder 1023", 20ull << 30, "8G", 2, "4G"},
      {"500 GiB, 8 logical partitions", 500ull << 30, "100G", 8, "10G"},
      {"2 TiB, 56 logical partitions beyond 2^31 sectors", 2ull << 40, "1T", 56, "16G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    MakeDisk(image_, c.bytes, c.primary, c.logical, c.size);
    const std::string original = Dump(image_);

    auto r = Vorstal({"disk1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("MBR saved to DISK1.MBR\n" + std::to_string(c.logical) +
                                " logical partitions saved to DISK1.EBR\n"))
        << r.out;
    const std::string chainBytes = ReadAll(dir_ / "DISK1.EBR");
    const auto chain = mbr::DecodeChainFile(std::vector<uint8_t>(chainBytes.begin(), chainBytes.end()));
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->Records.size(), static_cast<std::size_t>(c.logical));
    EXPECT_GT(chain->ExtendedStart, 1024u * 255 * 63);  // beyond cylinder 1023 of any geometry
    if (c.bytes == 2ull << 40) {
      EXPECT_GT(chain->Records.front().Table, 1ull << 31);
    }

    // Wiped: the table deleted, every EBR zeroed.
    ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string()}).exitCode, 0);
    for (const mbr::ChainLink& l : chain->Records) ZeroSector(image_, l.Table);
    const fs::path wiped = dir_ / "wiped.img";
    ASSERT_EQ(RunSystemTool("cp", {"--sparse=always", image_.string(), wiped.string()}).exitCode, 0);

    r = Vorstal({"disk1", "/restore"}, "yyyyyy");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Drive 0 is " + image_.string() + ": " + std::to_string(c.bytes / 512) + " sectors"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(std::to_string(c.logical) + " logical partitions restored from DISK1.EBR\n")) << r.out;
    EXPECT_EQ(Dump(image_), original);

    // The undo file gives back the wiped state, sector for sector.
    r = Vorstal({"disk1.und", "/restore"}, "yyyyyy");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("Only the MBR would be restored"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(std::to_string(c.logical) + " sectors restored from DISK1.UND.EBR\n")) << r.out;
    EXPECT_TRUE(testkit::SameData(image_, wiped));
  }
}

// Without the extensions the BIOS cannot even read a chain beyond cylinder
// 1023: the save says so on a line of its own, and a restore leaves those
// sectors as they are.
TEST_F(VorstalAnySizeE2e, WithoutExtensionsTheChainBeyondCylinder1023IsNamedAndLeftAlone) {
  MakeDisk(image_, 20ull << 30, "8G", 2, "4G");
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);  // with the extensions: the whole chain
  settings_ = ",noext";
  auto r = Vorstal({"noext"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("The chain of logical partitions beyond cylinder 1023 cannot be saved or restored through "
                       "this BIOS: it has no Int 13 extensions\n"),
            std::string::npos)
      << r.out;
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string()}).exitCode, 0);
  const fs::path wiped = dir_ / "wiped.img";
  ASSERT_EQ(RunSystemTool("cp", {"--sparse=always", image_.string(), wiped.string()}).exitCode, 0);
  r = Vorstal({"disk1", "/restore"}, "nnnn");
  EXPECT_NE(r.out.find("DISK1.EBR is not restored: its EBR at sector 16779264 lies beyond cylinder 1023, which the "
                       "BIOS cannot reach without extensions\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(testkit::SameData(image_, wiped));
}

// A larger disk's image on a smaller disk: the real reason.
TEST_F(VorstalAnySizeE2e, ALargerDisksChainOnASmallerDiskLiesPastItsLastSector) {
  MakeDisk(image_, 1ull << 30, "512M", 2, "200M");
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  const fs::path small = dir_ / "small.img";
  std::ofstream(small).close();
  fs::resize_file(small, 256ull << 20);
  const auto r = Vorstal({"disk1", "/restore"}, "n", small.string());
  EXPECT_NE(r.out.find("DISK1.EBR is not restored: its EBR at sector 1050624 lies past the disk's last sector "
                       "(524287)\n"),
            std::string::npos)
      << r.out;
  const fs::path empty = dir_ / "empty.img";
  std::ofstream(empty).close();
  fs::resize_file(empty, 256ull << 20);
  EXPECT_TRUE(testkit::SameData(small, empty));
}

// Save, delete, save again: the first backup is kept under the name the
// screen gives, byte for byte, and restoring it brings the table back.
TEST_F(VorstalAnySizeE2e, ASecondSaveKeepsTheDifferentFirstBackup) {
  MakeDisk(image_, 20ull << 30, "8G", 2, "4G");
  const std::string original = Dump(image_);
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  const std::string mbr = ReadAll(dir_ / "DISK1.MBR"), ebr = ReadAll(dir_ / "DISK1.EBR");
  // The same disk again: nothing changes.
  auto r = Vorstal({"disk1"});
  EXPECT_EQ(r.out.find("kept as"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.M01"));

  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string()}).exitCode, 0);
  r = Vorstal({"disk1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("MBR saved to DISK1.MBR\nThe earlier backup is kept as DISK1.M01 and DISK1.M01.EBR\n"))
      << r.out;
  EXPECT_EQ(ReadAll(dir_ / "DISK1.M01"), mbr);
  EXPECT_EQ(ReadAll(dir_ / "DISK1.M01.EBR"), ebr);
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.EBR"));  // no chain file passes for the empty table's

  // A third save of another state takes the next name; the first is untouched.
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", image_.string()}, "label: dos\n,1G,83\n").exitCode, 0);
  r = Vorstal({"disk1"});
  EXPECT_TRUE(r.out.ends_with("The earlier backup is kept as DISK1.M02\n")) << r.out;
  EXPECT_EQ(ReadAll(dir_ / "DISK1.M01"), mbr);

  r = Vorstal({"disk1.m01", "/restore"}, "yyyyyy");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Dump(image_), original);
}

}  // namespace
