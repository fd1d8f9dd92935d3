// sfdisk --dump of a recovered table beside the dump of the table it stands
// for. A recovered partition has its file system's own size, which mkfs may
// have rounded down below its partition's (to its block, its track, its
// cluster): the same partitions at the same starts and of the same types,
// each inside the one it stands for and short of it by less than 1 MiB.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace recoverytest {

struct DumpEntry {
  uint64_t start = 0, size = 0;
  std::string type;
};

// The header lines (label, label-id, unit, ...) and the partitions in the dump's order.
inline void ParseDump(const std::string& dump, std::string& header, std::vector<DumpEntry>& entries) {
  static const std::regex entry(R"(start=\s*(\d+), size=\s*(\d+), type=(\w+))");
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) {
      entries.push_back({std::stoull(m[1]), std::stoull(m[2]), m[3]});
    } else {
      header += line + "\n";
    }
  }
}

// `made` names the partitions (by start) whose file system was made smaller
// on purpose, with that size.
inline void ExpectFileSystemSizes(const std::string& recovered, const std::string& original,
                                  const std::map<uint64_t, uint64_t>& made = {}) {
  std::string recoveredHeader, originalHeader;
  std::vector<DumpEntry> got, want;
  ParseDump(recovered, recoveredHeader, got);
  ParseDump(original, originalHeader, want);
  EXPECT_EQ(recoveredHeader, originalHeader);
  ASSERT_EQ(got.size(), want.size()) << recovered << "\n" << original;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start, want[i].start) << i;
    EXPECT_EQ(got[i].type, want[i].type) << i;
    if (const auto m = made.find(got[i].start); m != made.end()) {
      EXPECT_EQ(got[i].size, m->second) << "partition " << i << " at " << got[i].start;
      continue;
    }
    EXPECT_LE(got[i].size, want[i].size) << "partition " << i << " at " << got[i].start;
    EXPECT_LT(want[i].size - std::min(got[i].size, want[i].size), 2048u) << "partition " << i << " at " << got[i].start;
  }
}

}  // namespace recoverytest
