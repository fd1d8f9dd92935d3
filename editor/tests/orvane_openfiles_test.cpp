// The file that the command line names, and the list of recent files.
#include <gtest/gtest.h>

#include "editor/fileargument.h"
#include "editor/recentfiles.h"

TEST(FileArgument, LanguageOptionsAndOtherOptionsAreNoFile) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{}, ""},
      {{"DISK1.MBR"}, "DISK1.MBR"},
      {{"/lang:de", "DISK1.MBR"}, "DISK1.MBR"},
      {{"DISK1.MBR", "-l:en"}, "DISK1.MBR"},
      {{"/:de", "/LANG:xx"}, ""},  // an unknown code is still the language option
      {{"/home/me/disk1.mbr"}, "/home/me/disk1.mbr"},  // a path, not an option
      {{"/tmp/a:b.mbr"}, "/tmp/a:b.mbr"},
      {{"--verbose", "a.mbr", "b.mbr"}, "a.mbr"},  // the first file only
      {{"--", "-odd.mbr"}, "-odd.mbr"},
      {{"", "x.mbr"}, "x.mbr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileArgument(c.args), c.file) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(RecentFiles, NewestFirstWithoutRepeatsAndShort) {
  std::vector<std::string> list;
  for (int i = 1; i <= 10; ++i) list = AddRecentFile(list, "/d/" + std::to_string(i) + ".mbr");
  ASSERT_EQ(list.size(), kRecentFileCount);
  EXPECT_EQ(list.front(), "/d/10.mbr");
  EXPECT_EQ(list.back(), "/d/3.mbr");
  list = AddRecentFile(list, "/d/5.mbr");  // loaded again: moves to the front
  EXPECT_EQ(list.size(), kRecentFileCount);
  EXPECT_EQ(list[0], "/d/5.mbr");
  EXPECT_EQ(list[1], "/d/10.mbr");
  EXPECT_EQ(std::count(list.begin(), list.end(), "/d/5.mbr"), 1);

  // What a hand-edited settings file holds is cleaned the same way.
  EXPECT_EQ(CleanRecentFiles({"", "/a.mbr", "/b.mbr", "/a.mbr", ""}), (std::vector<std::string>{"/a.mbr", "/b.mbr"}));
  EXPECT_EQ(RecentFileKey(0), "Recent1");
  EXPECT_EQ(RecentFileKey(7), "Recent8");
}
