/*
 * Finds a text block inside a program file by searching its bytes for a marker, and splits it into
 * key=value lines. The shorter GetVersionAndDate passes the running program's path to the longer
 * one, which reads the block into the shared AppVersionInfo, adjusts it for display and returns
 * the file's date. Each such call overwrites AppVersionInfo.
 */
#include "support/versioninfo.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/appfolders.h"
#include "support/texthelpers.h"
#include "support/translatecomponent.h"
#include "support/versionblock.h"

TVersionInfo AppVersionInfo;

namespace {

// Kept in the program file even though no code reads it directly.
[[gnu::used]] const char kVersionBlock[] = MBR_VERSION_BLOCK_TEXT;

// The marker is stored reversed so that this search key is not itself found
// in the program file.
std::string Marker() {
  // The leading line end becomes the marker's last character, so what follows a match starts
  // directly with the first key line.
  const std::string reversed = "\nKCOLB-NOISREV-ENAVRO)#(@";
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace

bool ReadVersionInfo(const std::string& fileName, TVersionInfo& info) {
  info = TVersionInfo{};
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker = Marker();
  const std::size_t start = file.find(marker);
  if (start == std::string::npos) return false;
  // The block runs to the first zero byte, or to the end of the file if there is none. The marker
  // has 25 characters: found at 1000 with the zero at 1100, it leaves 75 characters from 1025.
  const std::size_t end = file.find('\0', start);
  std::string block = file.substr(start + marker.size(),
                                  end == std::string::npos ? std::string::npos : end - start - marker.size());
  // Fields and keys are paired by position, so both lists must keep the same order and length.
  std::string* const fields[] = {&info.Company, &info.Description, &info.Version,
                                 &info.InternalName, &info.Copyright, &info.Comments};
  const char* const keys[] = {"CompanyName", "FileDescription", "FileVersion",
                              "InternalName", "LegalCopyright", "Comments"};
  while (!block.empty()) {
    const std::string line = CutToken(block, '\n');
    // The first "=" divides the line, so a value may contain more of them: "Comments=a=b" gives
    // "a=b". Unknown keys are ignored, and a repeated key keeps its last value.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const auto key = std::find(std::begin(keys), std::end(keys), line.substr(0, eq));
    if (key != std::end(keys)) *fields[key - std::begin(keys)] = line.substr(eq + 1);
  }
  return true;
}

std::string GetVersionAndDate(const std::string& title, const std::string& fallbackVersion,
                              const std::string& fallbackCopyright) {
  return GetVersionAndDate(ProgramFilePath(), title, fallbackVersion, fallbackCopyright);
}

std::string GetVersionAndDate(const std::string& programFile, const std::string& title,
                              const std::string& fallbackVersion,
                              const std::string& fallbackCopyright) {
  if (ReadVersionInfo(programFile, AppVersionInfo)) {
    if (AppVersionInfo.InternalName.empty()) AppVersionInfo.InternalName = title;
    AppVersionInfo.Version = RemoveExtension(AppVersionInfo.Version);
    AppVersionInfo.Comments = " (Vers. " + AppVersionInfo.Version + ")";
  } else {
    // ReadVersionInfo has already cleared the other fields, so Company, Description and Comments
    // stay empty here.
    AppVersionInfo.InternalName = title;
    AppVersionInfo.Version = fallbackVersion;
    AppVersionInfo.Copyright = fallbackCopyright;
  }
  const QFileInfo file(QString::fromStdString(programFile));
  if (!file.exists()) return std::string();
  // In the window's language: "22.12.26" under /lang:de.
  return UiLocale().toString(file.lastModified().date(), QLocale::ShortFormat).toStdString();
}
