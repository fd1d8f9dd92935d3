// Replacing a file as a whole: what a failure leaves behind and the errno it returns.
#include "mbr/filereplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace
