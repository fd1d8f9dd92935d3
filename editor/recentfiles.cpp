/*
 * Keeps the names unique and few with one front-to-back filter, so a name put first outlasts those
 * at the end.
 */
#include "editor/recentfiles.h"

#include <algorithm>

std::vector<std::string> AddRecentFile(std::vector<std::string> list, const std::string& name) {
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
  // An empty name inserted here is dropped again by CleanRecentFiles.
  list.insert(list.begin(), name);
  return CleanRecentFiles(list);
}

std::vector<std::string> CleanRecentFiles(const std::vector<std::string>& names) {
  std::vector<std::string> list;
  for (const std::string& name : names) {
    // Names compare as exact text: two spellings of one path both stay.
    if (name.empty() || std::find(list.begin(), list.end(), name) != list.end()) continue;
    list.push_back(name);
    if (list.size() == kRecentFileCount) break;
  }
  return list;
}

std::string RecentFileKey(std::size_t i) { return "Recent" + std::to_string(i + 1); }
