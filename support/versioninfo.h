// orvane's version information. The program file carries a version block
// (compiled in from the build's project version, see versionblock.h.in);
// ReadVersionInfo finds it by reading the file itself, so any file can be
// asked and a file without a block gives false.
#pragma once

#include <string>

struct TVersionInfo {
  std::string Company;       // "CompanyName"
  std::string Description;   // "FileDescription"
  std::string Version;       // "FileVersion"
  std::string InternalName;  // "InternalName"
  std::string Copyright;     // "LegalCopyright"
  std::string Comments;      // "Comments"; GetVersionAndDate puts the version suffix here
};

// The running program's information; empty until GetVersionAndDate runs.
extern TVersionInfo AppVersionInfo;

// Clears info, then fills it from the version block in fileName; false when
// the file cannot be read or holds no block. A missing key leaves its field empty.
bool ReadVersionInfo(const std::string& fileName, TVersionInfo& info);

// Fills AppVersionInfo from the program file's block: an empty InternalName
// becomes title, Version loses its last dot part ("2.0.0.0" -> "2.0.0") and
// Comments becomes " (Vers. <Version>)". Without a block: InternalName :=
// title, Version := fallbackVersion, Copyright := fallbackCopyright and no
// suffix. Gives the program file's modification date in the user's short date
// format ("" when the file cannot be found).
std::string GetVersionAndDate(const std::string& title, const std::string& fallbackVersion,
                              const std::string& fallbackCopyright);
// The same for a given program file.
std::string GetVersionAndDate(const std::string& programFile, const std::string& title,
                              const std::string& fallbackVersion,
                              const std::string& fallbackCopyright);
