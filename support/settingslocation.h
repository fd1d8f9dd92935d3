// Where orvane keeps its settings file "<program name>.ini". Beside the program
// when this user may write there (a build folder, a copy, an install in the home
// folder), as always. Otherwise (a system-wide install) in the user's
// configuration folder, beside the language file "<program name>.cfg"; a file
// beside the program is then a system-wide default, read first and never
// written. No Qt here.
#pragma once

#include <functional>
#include <string>

struct SettingsFiles {
  std::string Defaults;  // read first and never written; "" when there is none
  std::string User;      // read over Defaults, and the one that is written

  bool operator==(const SettingsFiles&) const = default;
};

// The choice itself. programFolder ends with "/"; configFolder is the user's
// configuration folder ("" when there is no home to find it in, which keeps the
// program folder's file as the only one).
SettingsFiles ChooseSettingsFiles(const std::string& programFolder, const std::string& programName,
                                  const std::string& configFolder, bool programFolderWritable);

// True when this user may create and replace files in folder and, where file
// exists, write it too (checked with the effective user, so root may).
bool ProgramFolderWritable(const std::string& folder, const std::string& file);

// Replaces the answer of ProgramFolderWritable for tests (it is given the
// folder); an empty function restores the real check.
void SetProgramFolderWritableCheck(std::function<bool(const std::string& folder)> check);

// The files for orvane: ChooseSettingsFiles with the application-data folder
// ($XDG_CONFIG_HOME, else ~/.config, and AppSubfolder) and the check above.
SettingsFiles LocateSettingsFiles(const std::string& programFolder, const std::string& programName);
