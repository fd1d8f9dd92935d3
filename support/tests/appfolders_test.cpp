/*
 * Checks how the application folders follow from the environment and the disk, and that the system
 * version is filled in. Each folder test gets its own scratch folder and points HOME or
 * XDG_CONFIG_HOME into it where the result depends on them. Variables and AppSubfolder are shared
 * by the whole process, so they are put back afterwards to keep the tests independent of their
 * order.
 */
#include "support/appfolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears a variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer from getenv. The flag
    // tells a variable that was set but empty from one that was unset.
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { hadOld_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    AppSubfolder.clear();
  }
  void TearDown() override {
    AppSubfolder.clear();
  }
  testkit::ScratchFolder scratch_{"orvane-folders"};
  fs::path dir_;
};

}  // namespace

TEST_F(Folders, ProgramFolderAndName) {
  GetAppFolders();
  EXPECT_EQ(ProgramFolder, fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
  // This is the name of the test executable, so renaming that program means changing the text
  // here.
  EXPECT_EQ(ProgramName, "support_core_test");
}

TEST_F(Folders, AppDataFolderIsCreatedBelowXdgConfigHome) {
  ScopedEnv config("XDG_CONFIG_HOME", dir_.c_str());
  EXPECT_EQ(SpecialFolderPath(kAppDataFolder), dir_.string());
  // Set only now, so the check above sees the bare configuration folder. Two levels show that
  // missing parents are created too.
  AppSubfolder = "a/b";
  const AppFolders folders = GetAppFolders();
  EXPECT_EQ(folders.Data, dir_.string() + "/a/b");
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b"));
}

TEST_F(Folders, AppDataFallbacks) {
  {
    // No XDG_CONFIG_HOME (or a relative one): ~/.config.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/path");
    // The variables are restored at the end of each block, so the next case starts from the
    // original environment.
    ScopedEnv home("HOME", dir_.c_str());
    EXPECT_EQ(SpecialFolderPath(kAppDataFolder), dir_.string() + "/.config");
  }
  {
    // Neither: the program folder.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(SpecialFolderPath(kAppDataFolder), "");
    EXPECT_EQ(GetAppFolders().Data, ProgramFolder);
  }
  {
    // A folder that cannot be created (a file stands in the way): the program folder, silently.
    std::ofstream(dir_ / "file") << "x";
    // A regular file as the parent makes creation fail even for root, which removing permissions
    // would not.
    ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "file").c_str());
    AppSubfolder = "orvane";
    EXPECT_EQ(GetAppFolders().Data, ProgramFolder);
  }
  EXPECT_EQ(SpecialFolderPath(99), "");
}

TEST_F(Folders, DocumentsFolder) {
  ScopedEnv home("HOME", dir_.c_str());
  // Keeps the real user's user-dirs.dirs out of the test.
  ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "cfg").c_str());
  EXPECT_EQ(SpecialFolderPath(kDocumentsFolder), "");  // ~/Documents does not exist
  fs::create_directories(dir_ / "Documents");
  EXPECT_EQ(SpecialFolderPath(kDocumentsFolder), (dir_ / "Documents").string());
  fs::create_directories(dir_ / "cfg");
  // Both document folders now exist, so the result shows that the entry in user-dirs.dirs wins
  // over ~/Documents.
  fs::create_directories(dir_ / "Dokumente");
  std::ofstream(dir_ / "cfg/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(SpecialFolderPath(kDocumentsFolder), (dir_ / "Dokumente").string());
  EXPECT_EQ(GetAppFolders().Documents, (dir_ / "Dokumente").string());
}

TEST(OsVersion, ComesFromUname) {
  TOsVersion info;
  GetOsVersion(info);
  EXPECT_EQ(info.Platform, kLinuxPlatform);
  EXPECT_GE(info.Major, 2);
  EXPECT_LE(info.ServicePack.size(), 127u);
}
