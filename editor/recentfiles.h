// The short list of image files loaded last, newest first, as the File menu
// shows it and the settings file keeps it ("Recent1" .. "Recent8" in section
// "Config", beside "Filename"). No Qt here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kRecentFileCount = 8;

// The list after name was loaded: name first, an earlier place of the same name
// dropped, at most kRecentFileCount names.
std::vector<std::string> AddRecentFile(std::vector<std::string> list, const std::string& name);

// A list read from the settings: empty names and repeats dropped, at most
// kRecentFileCount names kept.
std::vector<std::string> CleanRecentFiles(const std::vector<std::string>& names);

// The settings key of place i (0-based): "Recent1" for 0.
std::string RecentFileKey(std::size_t i);
