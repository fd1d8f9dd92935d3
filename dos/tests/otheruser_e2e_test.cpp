// Root in a shared folder (sticky, writable by all) where another user has
// planted files of the names the disk tools write: none of them is replaced,
// and what root writes gets the mode a new file gets, never the planted one's.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;

constexpr uid_t kNobody = 65534;

struct Owned {
  uid_t uid;
  mode_t mode;
  bool operator==(const Owned&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Owned& o) {
  return os << "uid " << o.uid << " mode 0" << std::oct << o.mode << std::dec;
}

Owned OwnerOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return {~0u, 0};
  return {st.st_uid, st.st_mode & 07777};
}

class OtherUsersFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    shared_ = scratch_.Path() / "shared";
    fs::create_directory(shared_);
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    // The disk lies outside the shared folder; a small sparse one does.
    image_ = scratch_.Path() / "disk.img";
    std::ofstream(image_).close();
    fs::resize_file(image_, 64 << 20);
    e2e::RunOptions o;
    o.args = {"--quiet", image_.string()};
    o.stdinBytes = "label: dos\nstart=2048, size=40960, type=c\nstart=43008, type=83\n";
    ASSERT_EQ(e2e::Run(e2e::SystemTool("sfdisk"), o).exitCode, 0);
    mask_ = ::umask(022);
  }
  void TearDown() override {
    if (::geteuid() == 0) ::umask(mask_);
  }

  // A file of the user nobody in the shared folder, set-id and writable by all.
  void Plant(const std::string& name, const std::string& bytes) {
    const fs::path p = shared_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(p.c_str(), 06777), 0);  // after chown, which clears set-id bits
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args, std::string keys = "") {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = image_.string();  // never the machine's own disks
    o.stdinBytes = std::move(keys);
    o.workDir = shared_.string();
    return e2e::Run(e2e::ProgramPath(program), o);
  }

  testkit::ScratchFolder scratch_{"otheruser"};
  fs::path shared_, image_;
  mode_t mask_ = 022;
};

TEST_F(OtherUsersFiles, SaveRefusesAPlantedBackupAndMakesANewOneWithTheUmask) {
  Plant("D.MBR", "nobody's bytes");
  const auto refused = Run("vorstal", {"d"});
  EXPECT_EQ(refused.exitCode, 5) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("cannot create D.MBR: the file belongs to another user"), std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadAll(shared_ / "D.MBR"), "nobody's bytes");
  EXPECT_EQ(OwnerOf(shared_ / "D.MBR"), (Owned{kNobody, 06777}));

  // Where nothing is planted: root's own file, with the mode a new file gets;
  // replaced later, it keeps only its permission bits.
  const auto saved = Run("vorstal", {"e"});
  ASSERT_EQ(saved.exitCode, 0) << saved.out << saved.err;
  EXPECT_EQ(OwnerOf(shared_ / "E.MBR"), (Owned{0, 0644}));
  ASSERT_EQ(::chmod((shared_ / "E.MBR").c_str(), 06660), 0);
  ASSERT_EQ(Run("vorstal", {"e"}).exitCode, 0);
  EXPECT_EQ(OwnerOf(shared_ / "E.MBR"), (Owned{0, 0660}));
}

// The undo file of a restore planted by another user: the restore ends before
// the disk is written, and nobody's file stays.
TEST_F(OtherUsersFiles, RestoreRefusesAPlantedUndoFile) {
  ASSERT_EQ(Run("vorstal", {"d"}).exitCode, 0);
  Plant("D.UND", "nobody's undo");
  const std::string disk = ReadAll(image_, 1 << 20);
  const auto r = Run("vorstal", {"d", "/restore"}, "yy");
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  EXPECT_NE(r.err.find("cannot create D.UND: the file belongs to another user"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(shared_ / "D.UND"), "nobody's undo");
  EXPECT_EQ(OwnerOf(shared_ / "D.UND"), (Owned{kNobody, 06777}));
  EXPECT_EQ(ReadAll(image_, 1 << 20), disk);
}

// The companions of an undo file planted by another user: root's restore
// neither replaces nor removes them, and the disk is not written.
TEST_F(OtherUsersFiles, RestoreLeavesPlantedUndoCompanions) {
  ASSERT_EQ(Run("vorstal", {"d"}).exitCode, 0);
  const std::string disk = ReadAll(image_, 1 << 20);
  for (const char* name : {"D.UND.EBR", "D.UND.GPT"}) {
    SCOPED_TRACE(name);
    Plant(name, "nobody's companion");
    const auto r = Run("vorstal", {"d", "/restore"}, "yy");
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE(r.err.find("the file belongs to another user"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(shared_ / name), "nobody's companion");
    EXPECT_EQ(OwnerOf(shared_ / name), (Owned{kNobody, 06777}));
    EXPECT_EQ(ReadAll(image_, 1 << 20), disk);
    ASSERT_EQ(::unlink((shared_ / name).c_str()), 0);
  }
}

// mirkdale's files: a planted binary file or protocol is refused.
TEST_F(OtherUsersFiles, ScanRefusesPlantedFiles) {
  for (const char* name : {"MIRKDALE.BIN", "MIRKDALE.TXT"}) {
    SCOPED_TRACE(name);
    fs::remove(shared_ / "MIRKDALE.BIN");
    Plant(name, "nobody's scan");
    const auto r = Run("mirkdale", {"/p"});
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE(r.err.find(std::string("cannot create ") + name + ": the file belongs to another user"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadAll(shared_ / name), "nobody's scan");
    EXPECT_EQ(OwnerOf(shared_ / name), (Owned{kNobody, 06777}));
    fs::remove(shared_ / name);
  }
}

}  // namespace
