// Where orvane's files lie: the program folder (found from /proc/self/exe, so
// no Qt is needed), the XDG application-data and documents folders, and the
// operating-system version from uname.
#pragma once

#include <cstdint>
#include <string>

// Set by GetAppFolders: the program's folder with a trailing "/", and the
// program file's name without folder and extension.
extern std::string ProgramFolder;
extern std::string ProgramName;
// Sub-folder below the application-data folder; set by SetupLanguages.
extern std::string AppSubfolder;

// Full path of the running program file ("" when the system does not tell).
std::string ProgramFilePath();
// Its folder with a trailing "/" ("" when unknown).
std::string ProgramFileFolder();
// Its name without folder and extension: "my.tool" for ".../my.tool.bin".
std::string ProgramFileName();

// The folder numbers that orvane asks for.
inline constexpr int kAppDataFolder = 26;    // $XDG_CONFIG_HOME, else ~/.config
inline constexpr int kDocumentsFolder = 5;   // XDG_DOCUMENTS_DIR, else ~/Documents

// The path of a user folder, or "" when it cannot be found (or the number is
// unknown). The documents folder must exist to be given.
std::string SpecialFolderPath(int csidl);

struct AppFolders {
  std::string Data;       // application-data folder + AppSubfolder, created; else ProgramFolder
  std::string Documents;  // documents folder, "" when there is none
};
// Sets ProgramFolder and ProgramName and gives the two folders.
AppFolders GetAppFolders();

struct TOsVersion {
  uint8_t Platform = 0;  // kLinuxPlatform after GetOsVersion
  int32_t Major = 0;     // from the kernel release "6.1.0-18-amd64": 6, 1, 0
  int32_t Minor = 0;
  int32_t Build = 0;
  std::string ServicePack;  // the kernel's version text, at most 127 characters
};
inline constexpr uint8_t kLinuxPlatform = 3;

// Fills info from uname; leaves it as it was when uname fails.
void GetOsVersion(TOsVersion& info);
