/*
 * Decides which settings file is written and which is only read as a default. LocateSettingsFiles
 * gathers the folders and the write check and hands them to ChooseSettingsFiles, which touches no
 * file itself and so can be tested with plain values.
 */
#include "support/settingslocation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/appfolders.h"
#include "support/texthelpers.h"

namespace {

// Holds the replacement check; while it is empty, the real one runs.
std::function<bool(const std::string&)>& WritableCheck() {
  static std::function<bool(const std::string&)> check;
  return check;
}

}  // namespace

SettingsFiles ChooseSettingsFiles(const std::string& programFolder, const std::string& programName,
                                  const std::string& configFolder, bool programFolderWritable) {
  const std::string besideProgram = ComposeFileName(programFolder, programName, "ini");
  // Without a configuration folder the file beside the program is used even when it cannot be
  // written.
  if (programFolderWritable || configFolder.empty()) return SettingsFiles{"", besideProgram};
  return SettingsFiles{besideProgram, ComposeFileName(AppendPathDelimiter(configFolder), programName, "ini")};
}

bool ProgramFolderWritable(const std::string& folder, const std::string& file) {
  if (WritableCheck()) return WritableCheck()(folder);
  // Writing the settings creates a temporary file in the folder and renames it
  // over the file: both need the folder, and a read-only file is never replaced.
  if (folder.empty() || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  // Only a missing file counts as writable here; failing to look it up for another reason does
  // not.
  if (::faccessat(AT_FDCWD, file.c_str(), F_OK, AT_EACCESS) != 0) return errno == ENOENT;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

void SetProgramFolderWritableCheck(std::function<bool(const std::string& folder)> check) {
  WritableCheck() = std::move(check);
}

SettingsFiles LocateSettingsFiles(const std::string& programFolder, const std::string& programName) {
  std::string config = SpecialFolderPath(kAppDataFolder);
  // An empty folder must stay empty, or ChooseSettingsFiles would take the subfolder alone for a
  // configuration folder.
  if (!config.empty()) config = AppendPathDelimiter(config) + AppSubfolder;
  const std::string besideProgram = ComposeFileName(programFolder, programName, "ini");
  return ChooseSettingsFiles(programFolder, programName, config, ProgramFolderWritable(programFolder, besideProgram));
}
