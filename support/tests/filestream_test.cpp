/*
 * Tests two calls against real files in a scratch folder: ReadFileHead, which gives at most a set
 * number of leading bytes, and WriteFileReplacing, which swaps in new contents as a whole.
 * Failures must arrive as EFileStreamError, and most tests compare its text, so the fixture sets
 * the language before each test. The replace tests then look at what is left on disk: the contents
 * of the target and, in most of them, the number of entries in the folder.
 */
#include "support/filestream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mbr/filereplace.h"
#include "support/gettext.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

class FileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    UseLanguage("en");
  }
  void TearDown() override {
    // One test switches to German and can leave early through FAIL, so the reset belongs here and
    // not at the end of that test.
    UseLanguage("en");
  }
  // A file that cannot be opened gives an empty string, not an error.
  std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  testkit::ScratchFolder scratch_{"orvane-fs"};
  fs::path dir_;
};

}  // namespace

TEST_F(FileStream, ReadsAtMostTheHead) {
  // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
  // file closed before it is read.
  std::ofstream(dir_ / "f") << "0123456789";
  const auto head = ReadFileHead((dir_ / "f").string(), 4);
  EXPECT_EQ(std::string(head.begin(), head.end()), "0123");
  // A limit beyond the end is no error: 520 asked for, 10 bytes given, without padding.
  EXPECT_EQ(ReadFileHead((dir_ / "f").string(), 520).size(), 10u);
}

TEST_F(FileStream, OpenErrorsCarryTheNameAndTheReason) {
  const std::string missing = (dir_ / "missing.mbr").string();
  try {
    ReadFileHead(missing, 520);
    FAIL() << "no error";
  } catch (const EFileStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THROW(ReadFileHead(dir_.string(), 520), EFileStreamError);  // a folder is no file

  UseLanguage("de");
  try {
    ReadFileHead(missing, 520);
    FAIL() << "no error";
  } catch (const EFileStreamError& e) {
    // rfind with position 0 can match only at the start, so this checks the beginning of the text
    // and leaves the reason after it open.
    EXPECT_EQ(std::string(e.what()).rfind("Datei " + missing + " kann nicht geöffnet werden. ", 0), 0u)
        << e.what();
  }
}

TEST_F(FileStream, ReplacesWholeAndKeepsTheMode) {
  const fs::path target = dir_ / "disk.mbr";
  // Longer than the three new bytes, so writing over it without truncating would leave a tail that
  // the comparison below catches.
  std::ofstream(target) << "old contents that are longer";
  // Mode 0640 differs from both 0600 and the 0644 expected of a new file, so finding it afterwards
  // shows that it was carried over.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const uint8_t bytes[] = {1, 2, 3};
  WriteFileReplacing(target.string(), bytes);
  EXPECT_EQ(Slurp(target), std::string("\x01\x02\x03"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // One entry means that only the target is left and no temporary file remains beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A new file gets the usual mode, not the temporary file's 0600.
  const mode_t mask = umask(022);
  // With umask 022 the usual 0666 becomes 0644. The umask belongs to the whole process, hence it
  // is put back right after the call.
  WriteFileReplacing((dir_ / "new.mbr").string(), bytes);
  umask(mask);
  EXPECT_EQ(fs::status(dir_ / "new.mbr").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(FileStream, ReplacesAFileWithTheLongestName) {
  // 255 bytes is the usual limit for one name on Linux, so a temporary name formed by adding to
  // the target's name would be too long.
  const fs::path target = dir_ / std::string(255, 'n');
  std::ofstream(target) << "old";
  const uint8_t bytes[] = {7};
  WriteFileReplacing(target.string(), bytes);
  EXPECT_EQ(Slurp(target), std::string("\x07"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileStream, FailedReplaceLeavesTheOldFile) {
  const uint8_t bytes[] = {1, 2, 3};
  // A folder in the way: the rename fails after the data was written.
  const fs::path target = dir_ / "disk.mbr";
  fs::create_directories(target / "inside");
  try {
    WriteFileReplacing(target.string(), bytes);
    FAIL() << "no error";
  } catch (const EFileStreamError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + target.string() + "\". ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A missing folder: nothing can be created.
  const std::string nowhere = (dir_ / "no/such/folder/x.mbr").string();
  try {
    WriteFileReplacing(nowhere, bytes);
    FAIL() << "no error";
  } catch (const EFileStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + nowhere + "\". No such file or directory");
  }
}

TEST_F(FileStream, ReadOnlyFileIsNotReplaced) {
  const fs::path target = dir_ / "backup.mbr";
  std::ofstream(target) << "kept";
  // The folder itself stays writable, so a rename alone could still succeed; the refusal has to
  // come from the file's own mode.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  const uint8_t bytes[] = {1, 2, 3};
  try {
    WriteFileReplacing(target.string(), bytes);
    FAIL() << "no error";
  } catch (const EFileStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + target.string() + "\". Permission denied");
  }
  EXPECT_EQ(Slurp(target), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Another user's file is not replaced, also for root, whatever its mode.
TEST_F(FileStream, AnotherUsersFileIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const fs::path target = dir_ / "theirs.mbr";
  std::ofstream(target) << "theirs";
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  // Everyone may write the file now, so its mode cannot be the cause of the refusal, only its
  // owner.
  fs::permissions(target, fs::perms::all);
  const uint8_t bytes[] = {1, 2, 3};
  try {
    WriteFileReplacing(target.string(), bytes);
    FAIL() << "no error";
  } catch (const EFileStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + target.string() + "\". Operation not permitted");
  }
  EXPECT_EQ(Slurp(target), "theirs");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileStream, ShortWriteIsAnErrorAndLeavesTheOldFile) {
  // A file-size limit makes the write stop short, as a full disk does.
  const fs::path target = dir_ / "disk.mbr";
  std::ofstream(target) << "old";
  std::vector<uint8_t> big(1 << 16, 0xAA);
  // The size limit and the ignored signal apply to a whole process, so a child takes them and the
  // test runner keeps its own settings.
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit {1024, 1024};
    // By default SIGXFSZ ends the process; when it is ignored, a write past the limit fails with
    // an error code instead. Here 65536 bytes meet a limit of 1024.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteFileReplacing(target.string(), big);
      _exit(1);
    } catch (const EFileStreamError&) {
      // _exit skips the exit handlers and destructors that the child copied from the test process.
      _exit(0);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write was not reported";
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Images that would block or are no files: refused at once with the reason.
TEST_F(FileStream, SpecialFilesAreRefusedWithoutWaiting) {
  // Nobody opens the other end, so a plain blocking open for reading would hang here.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mbr").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {(dir_ / "pipe.mbr").string(), "Not a regular file"},
      {"/dev/null", "Not a regular file"},
      {dir_.string(), "Is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    try {
      ReadFileHead(path, 520);
      ADD_FAILURE() << path << ": no error";
    } catch (const EFileStreamError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". " + reason);
    }
  }
}

// The folder not flushed after the rename: the save is not reported done,
// and the text says what happened (the file is in place).
TEST_F(FileStream, FailedFolderSyncSaysTheFileIsInPlace) {
  const std::string target = (dir_ / "new.mbr").string();
  // The comma expression sets errno first and then returns -1, as a failing system call would; EIO
  // gives the "Input/output error" expected below.
  const auto previous = mbr::SetFolderSyncForTest([](int) { return errno = EIO, -1; });
  const uint8_t bytes[] = {1, 2, 3};
  try {
    WriteFileReplacing(target, bytes);
    // FAIL would return from the test at once and skip restoring the previous folder sync below,
    // leaving the failing one in place for later tests.
    ADD_FAILURE() << "no error";
  } catch (const EFileStreamError& e) {
    EXPECT_EQ(std::string(e.what()),
              "File \"" + target + "\" is in place, but its folder could not be flushed. Input/output error");
  }
  mbr::SetFolderSyncForTest(previous);
  EXPECT_EQ(Slurp(target), std::string("\1\2\3"));
}
