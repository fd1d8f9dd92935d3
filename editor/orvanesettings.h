// orvane's settings file: section "Config" with "Filename" (the image loaded
// last) and "Recent1" .. "Recent8" (the File menu's recent files), and
// section "Window" with "Left", "Top", "Width", "Height" (the window's client
// area on the screen, in pixels) and "Maximized"; read from the
// system-wide default and then the user's file, and written into the user's file
// only (see settingslocation.h for which files these are).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/settingslocation.h"

// Where the window was when the program ended.
struct WindowPlace {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Maximized = false;
  bool operator==(const WindowPlace&) const = default;
};

struct EditorSettings {
  std::string LastFile;                 // "" when neither file names one
  std::vector<std::string> RecentFiles;  // newest first
  std::optional<WindowPlace> Window;     // when a file holds all four numbers, each above 0 in size
};

// A key the user's file holds wins over the same key of the default file; the
// recent files are one value, taken whole from the file that has any.
EditorSettings ReadEditorSettings(const SettingsFiles& files);

// Writes the settings into the user's file, keeping whatever else it holds:
// "Filename" only when lastFile is not empty (a name stored earlier stays), the
// recent files always, the window's place when one is given. The file is
// replaced whole (a temporary file beside it, then a rename). Throws
// EFileStreamError with the file's name and the system's reason when it
// cannot be written.
void WriteEditorSettings(const std::string& userFile, const std::string& lastFile,
                         const std::vector<std::string>& recentFiles,
                         const std::optional<WindowPlace>& window = std::nullopt);
