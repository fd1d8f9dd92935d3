/*
 * Looks up one value by reading the file line by line, remembering only whether the last section
 * header matched. The first matching key ends the search, so later duplicates are never seen,
 * while a section that appears twice is searched in both places.
 */
#include "support/inifile.h"

#include <algorithm>
#include <fstream>

namespace {

// Dropping "\r" lets files with Windows line ends read alike.
std::string Trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const std::size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
  std::ifstream in(path);
  if (!in) return defaultValue;
  std::string line;
  bool inSection = false;
  bool first = true;
  while (std::getline(in, line)) {
    // Editors may put a UTF-8 byte-order mark in front of the first line.
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without "]" matches nothing, so the keys after it are skipped until the next
      // header.
      inSection = close != std::string::npos && SameName(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find('=');
    // Only the first "=" splits the line: "a=b=c" gives key "a" and value "b=c".
    if (eq == std::string::npos || !SameName(Trim(line.substr(0, eq)), key)) continue;
    std::string value = Trim(line.substr(eq + 1));
    // The size test keeps a lone quote from counting as a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return defaultValue;
}
