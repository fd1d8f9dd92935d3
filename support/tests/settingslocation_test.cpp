// Where the settings file lies, and the check for a program folder the user may write.
#include "support/settingslocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

TEST(SettingsLocation, BesideTheProgramWhereWritableElseTheUsersWithTheProgramsAsDefault) {
  EXPECT_EQ(ChooseSettingsFiles("/home/me/orvane/", "orvane", "/home/me/.config", true),
            (SettingsFiles{"", "/home/me/orvane/orvane.ini"}));
  EXPECT_EQ(ChooseSettingsFiles("/usr/lib/mbrtoolkit/", "orvane", "/home/me/.config", false),
            (SettingsFiles{"/usr/lib/mbrtoolkit/orvane.ini", "/home/me/.config/orvane.ini"}));
  // Without a home there is nowhere else: the program folder's file, as before.
  EXPECT_EQ(ChooseSettingsFiles("/usr/lib/mbrtoolkit/", "orvane", "", false),
            (SettingsFiles{"", "/usr/lib/mbrtoolkit/orvane.ini"}));
  // A program name with a dot keeps its name without ".ini", in both places.
  EXPECT_EQ(ChooseSettingsFiles("/opt/x/", "my.tool", "/c", false), (SettingsFiles{"/opt/x/my.tool", "/c/my.tool"}));
}

TEST(SettingsLocation, WritableCheckAndItsSeam) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("settingslocation_test." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string folder = dir.string() + "/";
  const std::string file = folder + "orvane.ini";
  EXPECT_TRUE(ProgramFolderWritable(folder, file));  // no file yet
  std::ofstream(file) << "[Config]\n";
  EXPECT_TRUE(ProgramFolderWritable(folder, file));
  EXPECT_FALSE(ProgramFolderWritable(folder + "missing/", folder + "missing/orvane.ini"));
  if (::geteuid() != 0) {
    // Root may write anything; for anyone else the mode bits decide.
    ::chmod(file.c_str(), 0444);
    EXPECT_FALSE(ProgramFolderWritable(folder, file));
    ::chmod(file.c_str(), 0644);
    ::chmod(folder.c_str(), 0555);
    EXPECT_FALSE(ProgramFolderWritable(folder, file));
    ::chmod(folder.c_str(), 0755);
  }

  // The seam answers instead of the file system.
  std::string asked;
  SetProgramFolderWritableCheck([&](const std::string& f) {
    asked = f;
    return false;
  });
  ::setenv("XDG_CONFIG_HOME", (folder + "config").c_str(), 1);
  EXPECT_EQ(LocateSettingsFiles(folder, "orvane"), (SettingsFiles{file, folder + "config/orvane.ini"}));
  EXPECT_EQ(asked, folder);
  SetProgramFolderWritableCheck(nullptr);
  EXPECT_EQ(LocateSettingsFiles(folder, "orvane"), (SettingsFiles{"", file}));
  fs::remove_all(dir);
}
