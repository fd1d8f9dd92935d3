#include "dos/dosfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

class DosFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratch_.Path(); }
  std::string P(const char* name) const { return (dir_ / name).string(); }
  static std::string Content(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const dos::DosFileError& e) {
      return e.Number();
    }
    return 0;
  }
  testkit::ScratchFolder scratch_{"dosfile"};
  fs::path dir_;
};

TEST_F(DosFile, ErrorNumbers) {
  std::ofstream(P("short"), std::ios::binary) << std::string(300, 'x');
  fs::create_directories(P("folder"));
  EXPECT_EQ(ErrorOf([&] { dos::ReadFileStart(P("missing"), 520); }), 2);
  EXPECT_EQ(ErrorOf([&] { dos::ReadFileStart(P("nofolder/x"), 520); }), 3);
  EXPECT_EQ(ErrorOf([&] { dos::ReadFileStart(P("short/x"), 520); }), 3);  // a file as folder
  EXPECT_EQ(ErrorOf([&] { dos::ReadFileStart(P("short"), 520); }), 100);
  EXPECT_EQ(ErrorOf([&] { dos::ReadFileStart(P("folder"), 520); }), 5);
  EXPECT_EQ(ErrorOf([&] { dos::DosFileWriter w(P("nofolder/x")); }), 3);
  EXPECT_EQ(ErrorOf([&] {
              dos::DosFileWriter w(P("folder"));
              w.Commit();
            }),
            5);
  EXPECT_EQ(ErrorOf([&] {  // "vorstal ." names the current folder
              dos::DosFileWriter w(P("."));
              w.Commit();
            }),
            5);
  EXPECT_EQ(dos::ReadFileStart(P("short"), 300).size(), 300u);
  if (::geteuid() != 0) {  // root passes every permission check
    fs::permissions(P("folder"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(ErrorOf([&] { dos::DosFileWriter w(P("folder/x")); }), 5);
    fs::permissions(P("folder"), fs::perms::owner_all);
  }
  EXPECT_EQ(dos::DosErrorFromErrno(ENOSPC, dos::FileStep::Write, "x"), 101);
  EXPECT_EQ(dos::DosErrorFromErrno(EIO, dos::FileStep::Write, "x"), 101);
  EXPECT_EQ(dos::DosErrorFromErrno(EIO, dos::FileStep::Read, "x"), 100);
  EXPECT_EQ(dos::DosErrorFromErrno(EROFS, dos::FileStep::Create, "x"), 5);
}

TEST_F(DosFile, ReportNamesNumberAndStep) {
  EXPECT_EQ(dos::RuntimeErrorReport(dos::DosFileError(100, dos::FileStep::Read, "")),
            "Runtime error 100 at 0000:0050.");
  EXPECT_EQ(dos::RuntimeErrorReport(dos::DosFileError(2, dos::FileStep::Open, "")), "Runtime error 2 at 0000:0040.");
}

TEST_F(DosFile, ReplacesWholeOrNotAtAll) {
  const std::string target = P("SAVE.MBR");
  std::ofstream(target) << "earlier";
  ::chmod(target.c_str(), 0640);
  {
    dos::DosFileWriter w(target);
    const uint8_t bytes[] = {'n', 'e', 'w'};
    w.Write(bytes);
    EXPECT_EQ(Content(target), "earlier");  // nothing is seen before the commit
  }  // dropped without a commit
  EXPECT_EQ(Content(target), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left

  dos::DosFileWriter w(target);
  const uint8_t bytes[] = {'n', 'e', 'w'};
  w.Write(bytes);
  w.Commit();
  EXPECT_EQ(Content(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));  // the mode is kept
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A read-only file is not replaced (DOS error 5), not even by a user who may
  // rename over it; the test runs as root too, so the mode alone decides.
  const std::string kept = P("KEPT.MBR");
  std::ofstream(kept) << "protected";
  ::chmod(kept.c_str(), 0444);
  EXPECT_EQ(ErrorOf([&] { dos::DosFileWriter{kept}; }), 5);
  EXPECT_EQ(Content(kept), "protected");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

  // A name near the longest a folder takes still gets its temporary file.
  const std::string longName = P(std::string(250, 'L').c_str());
  dos::DosFileWriter l(longName);
  l.Write(bytes);
  l.Commit();
  EXPECT_EQ(Content(longName), "new");
}

// An image that is a FIFO, a device or a folder is refused at the open step
// (access denied), and never waited for.
TEST_F(DosFile, SpecialFilesAreRefusedAtTheOpen) {
  ASSERT_EQ(::mkfifo(P("PIPE.MBR").c_str(), 0600), 0);
  fs::create_directory(P("DIR.MBR"));
  for (const std::string& path : {P("PIPE.MBR"), std::string("/dev/null"), P("DIR.MBR")}) {
    try {
      dos::ReadFileStart(path, 520);
      ADD_FAILURE() << path << ": no error";
    } catch (const dos::DosFileError& e) {
      EXPECT_EQ(dos::RuntimeErrorReport(e), "Runtime error 5 at 0000:0040.") << path;
    }
  }
}

// The folder not flushed after the rename is a write failure of the rename
// step, whatever its reason (here one that would otherwise be "access denied").
TEST_F(DosFile, FailedFolderSyncIsError101AtTheRename) {
  const auto previous = mbr::SetFolderSyncForTest([](int) { return errno = EACCES, -1; });
  try {
    dos::DosFileWriter w(P("SAVE.MBR"));
    const uint8_t bytes[] = {'n'};
    w.Write(bytes);
    w.Commit();
    ADD_FAILURE() << "no error";
  } catch (const dos::DosFileError& e) {
    EXPECT_EQ(dos::RuntimeErrorReport(e), "Runtime error 101 at 0000:0030.");
  }
  mbr::SetFolderSyncForTest(previous);
}

}  // namespace
