// vorstal and mirkdale where the system fails them: image files that are no
// regular files (a FIFO would block in open(2)) and a screen that cannot be
// written. Each run has a short timeout, so that a hang fails the test.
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

class ToolHardening : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 64 MiB disk with a recognisable MBR; the tools only read its bytes.
    std::ofstream(image_).close();
    fs::resize_file(image_, 64 << 20);
    std::string mbr(512, '\0');
    mbr[446] = '\x80';
    mbr[450] = '\x0C';
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    std::fstream(image_, std::ios::in | std::ios::out | std::ios::binary).write(mbr.data(), 512);
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args, const std::string& keys = "",
                     const std::string& stdoutPath = "") {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = image_.string();  // never the machine's own disks
    o.stdinBytes = keys;
    o.workDir = scratch_.Path().string();
    o.stdoutPath = stdoutPath;
    o.timeoutMs = 10000;  // a run waiting in an open is killed and fails
    return e2e::Run(e2e::ProgramPath(program), o);
  }

  std::string Mbr() const { return ReadAll(image_, 512); }

  testkit::ScratchFolder scratch_{"hardening-e2e"};
  fs::path image_ = scratch_ / "disk.img";
};

// A FIFO, a folder and a device given as the image to restore: refused at the
// open (access denied) after the question, without waiting, and the disk stays.
TEST_F(ToolHardening, RestoreRefusesSpecialFiles) {
  ASSERT_EQ(::mkfifo((scratch_ / "PIPE.MBR").c_str(), 0600), 0);
  fs::create_directory(scratch_ / "DIR.MBR");
  fs::create_symlink("/dev/null", scratch_ / "NULL.MBR");
  const std::string before = Mbr();
  const std::pair<const char*, const char*> cases[] = {
      {"pipe", "Not a regular file"}, {"dir", "Is a directory"}, {"null", "Not a regular file"}};
  for (const auto& [name, reason] : cases) {
    const auto r = Run("vorstal", {name, "/restore"}, "y");
    EXPECT_EQ(r.signal, 0) << name << " hangs";
    EXPECT_EQ(r.exitCode, 5) << name << ": " << r.err;
    EXPECT_NE(r.out.find("Confirm (Y/N):YES\nRuntime error 5 at 0000:0040.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(reason), std::string::npos) << name << ": " << r.err;
  }
  EXPECT_EQ(Mbr(), before);
}

// Standard output on a full disk: the documented exit code 74 and the reason
// on standard error. A save still completes its file; a restore ends before
// its question, so the disk is never written.
TEST_F(ToolHardening, FullScreenEndsWithExitCode74) {
  const std::string full = "/dev/full";
  if (!fs::exists(full)) GTEST_SKIP() << "no /dev/full";
  const std::string kReason = "cannot write to standard output: No space left on device";

  auto r = Run("vorstal", {"disk0"}, "", full);
  EXPECT_EQ(r.exitCode, 74) << r.err;
  EXPECT_EQ(r.err, "vorstal: " + kReason + "\n");
  EXPECT_EQ(ReadAll(scratch_ / "DISK0.MBR").size(), 520u);

  std::string other = ReadAll(scratch_ / "DISK0.MBR");
  other[8 + 446] = 0;  // a restore would change the disk's MBR
  std::ofstream(scratch_ / "OTHER.MBR", std::ios::binary) << other;
  const std::string before = Mbr();
  r = Run("vorstal", {"other", "/restore"}, "yy", full);
  EXPECT_EQ(r.exitCode, 74) << r.err;
  EXPECT_EQ(r.err, "vorstal: " + kReason + "\n");
  EXPECT_EQ(Mbr(), before);

  r = Run("vorstal", {"/?"}, "", full);
  EXPECT_EQ(r.exitCode, 74);

  r = Run("mirkdale", {"scan", "/p"}, "", full);
  EXPECT_EQ(r.exitCode, 74) << r.err;
  EXPECT_EQ(r.err, "mirkdale: " + kReason + "\n");
  EXPECT_EQ(ReadAll(scratch_ / "SCAN.BIN").substr(0, 512), before);

  // The same runs with a screen that works end with 0.
  EXPECT_EQ(Run("mirkdale", {"scan"}).exitCode, 0);
  EXPECT_EQ(Run("vorstal", {"other", "/restore"}, "n").exitCode, 0);
}

// A reader that goes away (tool | head) is a failed screen as well.
TEST_F(ToolHardening, ClosedPipeIsAFailedScreen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // The program's standard output is that pipe, which has no reader left.
  const auto r = Run("vorstal", {"disk0"}, "", "/dev/fd/" + std::to_string(fds[1]));
  ::close(fds[1]);
  EXPECT_EQ(r.exitCode, 74) << r.err;
  EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
}

// A save killed before its rename left its temporary file; the next save of
// the same file removes it, and only it.
TEST_F(ToolHardening, NextSaveRemovesAStaleTemporaryFile) {
  std::ofstream(scratch_ / ".DISK0.MBR.k1lled") << "partial";
  std::ofstream(scratch_ / ".OTHER.MBR.k1lled") << "partial";
  const auto r = Run("vorstal", {"disk0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(scratch_ / ".DISK0.MBR.k1lled"));
  EXPECT_TRUE(fs::exists(scratch_ / ".OTHER.MBR.k1lled"));
  EXPECT_EQ(ReadAll(scratch_ / "DISK0.MBR").size(), 520u);
}

}  // namespace
