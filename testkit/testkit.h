// The test kit of every test folder: a scratch folder for one test, and
// reading back what a test's program wrote (whole files and their lines),
// comparing sparse disk images.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// Where scratch folders go: $MBR_SCRATCH, else $TMPDIR, else /var/tmp. Never
// memory-backed by default: the file-system tests write gigabytes into their
// disk images, and several test runs at once would fill a machine's memory.
std::filesystem::path ScratchRoot();

// Whether every one of the programs at these paths can be run: a test that
// needs outside tools (sfdisk, mkfs.fat, ...) skips without them.
bool HaveTools(std::initializer_list<const char*> paths);

// A new, empty folder of its own (`prefix` and a unique tail) for one test,
// removed with all it holds when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "mbrtest");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The first `limit` bytes of a file (all of it by default); empty when it is missing.
inline std::string ReadAll(const std::filesystem::path& p, std::size_t limit = std::string::npos) {
  std::ifstream f(p, std::ios::binary);
  std::string s;
  char buf[65536];
  while (s.size() < limit && f) {
    f.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, limit - s.size())));
    s.append(buf, static_cast<std::size_t>(f.gcount()));
  }
  return s;
}

// The lines of a text that ends with `end` (LF or CR LF); text after the last
// line end fails the test.
inline std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
    lines.push_back(text.substr(from, at - from));
  EXPECT_EQ(from, text.size()) << "text after the last line end";
  return lines;
}

// Two sparse files hold the same bytes: only where either has data is read,
// so that disks of many gigabytes compare in a moment.
bool SameData(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace testkit
