// Replacing a file as a whole: what a failure leaves behind and the errno it returns.
#include "mbr/filereplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mbr/fileopen.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FileReplace : public ::testing::Test {
 protected:
  testkit::ScratchFolder scratch_{"filereplace"};
};

TEST_F(FileReplace, ReplacesWholeAndKeepsTheMode) {
  const std::string target = (scratch_ / "old.mbr").string();
  std::ofstream(target) << "an older and longer content";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  EXPECT_EQ(mbr::ReplaceFile(target, Bytes("new")), 0);
  EXPECT_EQ(testkit::ReadAll(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"old.mbr"});
}

TEST_F(FileReplace, ReadOnlyTargetIsRefusedBeforeAnythingIsMade) {
  const std::string target = (scratch_ / "backup.mbr").string();
  std::ofstream(target) << "kept";
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  mbr::FileReplacement file;
  EXPECT_EQ(file.Begin(target), EACCES);
  EXPECT_TRUE(file.ReadOnlyTarget());
  EXPECT_EQ(testkit::ReadAll(target), "kept");
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"backup.mbr"});
}

TEST_F(FileReplace, MissingFolderGivesItsErrno) {
  mbr::FileReplacement file;
  EXPECT_EQ(file.Begin((scratch_ / "no" / "such.mbr").string()), ENOENT);
  EXPECT_FALSE(file.ReadOnlyTarget());
  EXPECT_EQ(file.Write(Bytes("x")), EBADF);
  EXPECT_EQ(file.Commit(), EBADF);
}

TEST_F(FileReplace, AnUncommittedReplacementLeavesTheTargetAndNoTemporaryFile) {
  const std::string target = (scratch_ / "old.mbr").string();
  std::ofstream(target) << "old";
  {
    mbr::FileReplacement file;
    ASSERT_EQ(file.Begin(target), 0);
    ASSERT_EQ(file.Write(Bytes("new")), 0);
    EXPECT_EQ(Names(scratch_.Path()).size(), 2u);  // the temporary file beside it
  }
  EXPECT_EQ(testkit::ReadAll(target), "old");
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"old.mbr"});
}

// A failing rename (onto a folder) removes the temporary file and keeps the folder.
TEST_F(FileReplace, FailedRenameRemovesTheTemporaryFile) {
  fs::create_directory(scratch_ / "folder");
  std::ofstream(scratch_ / "folder" / "inside") << "x";
  const int err = mbr::ReplaceFile((scratch_ / "folder").string(), Bytes("new"));
  EXPECT_TRUE(err == EISDIR || err == ENOTEMPTY || err == EEXIST) << err;
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"folder"});
}

// A long name still gets a temporary name within NAME_MAX.
TEST_F(FileReplace, LongNameStaysWithinNameMax) {
  const std::string target = (scratch_ / std::string(255, 'n')).string();
  EXPECT_EQ(mbr::ReplaceFile(target, Bytes("new")), 0);
  EXPECT_EQ(testkit::ReadAll(target), "new");
}

// A folder that cannot be flushed after the rename: the new file is in place,
// but the save is reported as failed, since its name may not survive a crash.
TEST_F(FileReplace, FailedFolderSyncIsReported) {
  const std::string target = (scratch_ / "old.mbr").string();
  std::ofstream(target) << "old";
  struct SyncFails {
    SyncFails() : previous(mbr::SetFolderSyncForTest([](int) { return errno = EIO, -1; })) {}
    ~SyncFails() { mbr::SetFolderSyncForTest(previous); }
    mbr::FolderSyncCall previous;
  } fails;
  mbr::FileReplacement file;
  ASSERT_EQ(file.Begin(target), 0);
  ASSERT_EQ(file.Write(Bytes("new")), 0);
  EXPECT_EQ(file.Commit(), EIO);
  EXPECT_TRUE(file.FailedAfterRename());
  EXPECT_EQ(testkit::ReadAll(target), "new");
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"old.mbr"});
  // Without the fault the same replacement succeeds and says nothing failed.
  mbr::SetFolderSyncForTest(nullptr);
  EXPECT_EQ(mbr::ReplaceFile(target, Bytes("again")), 0);
}

// A killed save leaves its temporary file; the next save of that target
// removes it, unless a running save holds it (its lock), and leaves every
// other file alone.
TEST_F(FileReplace, NextSaveRemovesStaleTemporaryFilesOnly) {
  const std::vector<std::string> stale{".old.mbr.aB3xYz", ".old.mbr.000000"};
  const std::vector<std::string> kept{".old.mbr.Held12",  // a save in progress holds it
                                      ".other.mbr.aB3xYz", ".old.mbr.aB3xY", ".old.mbr.aB3xYz7", ".old.mbr.aB-xYz",
                                      "old.mbr.aB3xYz"};
  for (const auto& n : stale) std::ofstream(scratch_ / n) << "partial";
  for (const auto& n : kept) std::ofstream(scratch_ / n) << "partial";
  fs::create_directory(scratch_ / ".old.mbr.Folder");
  const int held = ::open((scratch_ / ".old.mbr.Held12").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  EXPECT_EQ(mbr::ReplaceFile((scratch_ / "old.mbr").string(), Bytes("new")), 0);
  std::vector<std::string> expected = kept;
  expected.push_back(".old.mbr.Folder");
  expected.push_back("old.mbr");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(scratch_.Path()), expected);
  ::close(held);
  // Released, it is stale as well.
  EXPECT_EQ(mbr::RemoveStaleTemporaryFiles((scratch_ / "old.mbr").string()), 1);
  EXPECT_FALSE(fs::exists(scratch_ / ".old.mbr.Held12"));
}

// A save in progress keeps its temporary file from another save's cleanup.
TEST_F(FileReplace, TemporaryFileIsHeldWhileWritten) {
  const std::string target = (scratch_ / "old.mbr").string();
  mbr::FileReplacement first;
  ASSERT_EQ(first.Begin(target), 0);
  ASSERT_EQ(first.Write(Bytes("first")), 0);
  EXPECT_EQ(mbr::ReplaceFile(target, Bytes("second")), 0);
  EXPECT_EQ(first.Commit(), 0);
  EXPECT_EQ(testkit::ReadAll(target), "first");
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"old.mbr"});
}

// A replaced file of one's own keeps its permission bits and nothing else
// (no set-id or sticky bits); a new file gets what a new file gets.
TEST_F(FileReplace, ModesAreOnlyPermissionBits) {
  const mode_t mask = ::umask(022);
  const struct {
    const char* name;
    mode_t before;  // 0: no such file
    mode_t after;
  } cases[] = {{"setid.mbr", 06777, 0777}, {"sticky.mbr", 01640, 0640}, {"new.mbr", 0, 0644}};
  for (const auto& c : cases) {
    const std::string target = (scratch_ / c.name).string();
    if (c.before != 0) {
      std::ofstream(target) << "old";
      ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    }
    EXPECT_EQ(mbr::ReplaceFile(target, Bytes("new")), 0) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << c.name;
  }
  ::umask(mask);
}

// Another user's file, or link, is neither replaced nor removed, whoever
// runs the program (root's permission checks all pass); nor is a file that
// another user made while a new file was written.
TEST_F(FileReplace, AnotherUsersFileIsNeverReplacedOrRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  constexpr uid_t kNobody = 65534;
  const std::string theirs = (scratch_ / "theirs.mbr").string();
  const std::string link = (scratch_ / "link.mbr").string();
  std::ofstream(theirs) << "their backup";
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 06777), 0);
  ASSERT_EQ(::symlink("theirs.mbr", link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
  for (const std::string& target : {theirs, link}) {
    mbr::FileReplacement file;
    EXPECT_EQ(file.Begin(target), EPERM) << target;
    EXPECT_TRUE(file.OtherOwner()) << target;
    EXPECT_FALSE(file.ReadOnlyTarget()) << target;
    EXPECT_EQ(mbr::RemoveOwnFile(target), EPERM) << target;
  }
  EXPECT_EQ(testkit::ReadAll(theirs), "their backup");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Names(scratch_.Path()), (std::vector<std::string>{"link.mbr", "theirs.mbr"}));

  // The name taken while the new file was written: the other user's file stays.
  const std::string late = (scratch_ / "late.mbr").string();
  mbr::FileReplacement file;
  ASSERT_EQ(file.Begin(late), 0);
  ASSERT_EQ(file.Write(Bytes("ours")), 0);
  std::ofstream(late) << "planted";
  ASSERT_EQ(::chown(late.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(file.Commit(), EEXIST);
  EXPECT_FALSE(file.FailedAfterRename());
  EXPECT_EQ(testkit::ReadAll(late), "planted");
  EXPECT_EQ(Names(scratch_.Path()), (std::vector<std::string>{"late.mbr", "link.mbr", "theirs.mbr"}));
}

TEST_F(FileReplace, RemovesOnlyAFileOfOnesOwn) {
  std::ofstream(scratch_ / "mine.ebr") << "x";
  fs::create_directory(scratch_ / "folder.ebr");
  EXPECT_EQ(mbr::RemoveOwnFile((scratch_ / "mine.ebr").string()), 0);
  EXPECT_EQ(mbr::RemoveOwnFile((scratch_ / "mine.ebr").string()), ENOENT);
  EXPECT_EQ(mbr::RemoveOwnFile((scratch_ / "folder.ebr").string()), EISDIR);
  EXPECT_EQ(mbr::RemoveOwnFile((scratch_ / "no" / "such.ebr").string()), ENOENT);
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"folder.ebr"});
}

// The files of a batch: each flushed before its rename, their folder once at
// the end; a failure there names a file of that folder.
TEST_F(FileReplace, BatchFlushesEachFolderOnceAtItsEnd) {
  static int flushes;
  static bool failing;
  struct Counting {
    Counting()
        : previous(mbr::SetFolderSyncForTest([](int) {
            ++flushes;
            return failing ? (errno = ENOSPC, -1) : 0;
          })) {}
    ~Counting() { mbr::SetFolderSyncForTest(previous); }
    mbr::FolderSyncCall previous;
  } counting;
  fs::create_directory(scratch_ / "other");
  for (const bool fail : {false, true}) {
    flushes = 0;
    failing = fail;
    mbr::FolderFlushBatch batch;
    for (const fs::path& name : {scratch_ / "a.bin", scratch_ / "a.txt", scratch_ / "other" / "a.mbr"}) {
      mbr::FileReplacement file;
      ASSERT_EQ(file.Begin(name.string()), 0);
      ASSERT_EQ(file.Write(Bytes("bytes")), 0);
      ASSERT_EQ(file.Commit(&batch), 0);
      EXPECT_EQ(testkit::ReadAll(name), "bytes");  // in place before the folder is flushed
    }
    EXPECT_EQ(flushes, 0);
    EXPECT_EQ(batch.Finish(), fail ? ENOSPC : 0);
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(batch.FailedPath(), fail ? (scratch_ / "a.bin").string() : "");
  }
}

// An image is opened without waiting (a FIFO has no writer here) and only a
// regular file is taken.
TEST_F(FileReplace, OpeningForReadingRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo((scratch_ / "pipe.mbr").c_str(), 0600), 0);
  fs::create_directory(scratch_ / "folder.mbr");
  std::ofstream(scratch_ / "file.mbr") << "bytes";
  struct Case {
    std::string path;
    int error;
    bool notRegular;
  };
  const Case cases[] = {
      {(scratch_ / "pipe.mbr").string(), 0, true},
      {"/dev/null", 0, true},
      {(scratch_ / "folder.mbr").string(), EISDIR, false},
      {(scratch_ / "missing.mbr").string(), ENOENT, false},
      {(scratch_ / "file.mbr").string(), 0, false},
  };
  for (const Case& c : cases) {
    const mbr::OpenedFile f = mbr::OpenRegularFile(c.path);
    EXPECT_EQ(f.Error, c.error) << c.path;
    EXPECT_EQ(f.NotRegular, c.notRegular) << c.path;
    EXPECT_EQ(f.Fd >= 0, c.error == 0 && !c.notRegular) << c.path;
    if (f.Fd >= 0) {
      EXPECT_EQ(::fcntl(f.Fd, F_GETFL) & O_NONBLOCK, 0) << "reads block again";
      ::close(f.Fd);
    }
  }
}

}  // namespace
