// Reading back what a test's program wrote: whole files and their lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testfiles {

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

}  // namespace testfiles
