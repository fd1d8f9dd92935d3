/*
 * Finds the program's own folder, the user's configuration and documents folders, and the kernel
 * release. GetAppFolders ties the folder lookups together: it fills ProgramFolder and ProgramName,
 * then builds the data folder from AppSubfolder, which must therefore be set before the call.
 * Lookups that fail give an empty text rather than throw, and GetAppFolders falls back to the
 * program folder for its data.
 */
#include "support/appfolders.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/texthelpers.h"

std::string ProgramFolder;
std::string ProgramName;
std::string AppSubfolder;

namespace {

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ConfigHome() {
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  const std::string xdg = EnvText("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg;
  const std::string home = EnvText("HOME");
  if (home.empty()) return std::string();
  return AppendPathDelimiter(home) + ".config";
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, a line such as
// XDG_DOCUMENTS_DIR="$HOME/Dokumente"; else ~/Documents.
std::string DocumentsFolder() {
  const std::string home = EnvText("HOME");
  std::string folder;
  const std::string config = ConfigHome();
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // Reads to the end without a break, so the last usable line wins.
    while (std::getline(in, line)) {
      line = TrimLeadingBlanks(line);
      if (line.compare(0, key.size(), key) != 0) continue;
      std::string value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // With HOME=/home/u, "$HOME/Dokumente" loses its five-character prefix and becomes
      // /home/u/Dokumente.
      if (value.compare(0, 5, "$HOME") == 0) {
        if (home.empty()) continue;
        value = home + value.substr(5);
      }
      if (!value.empty() && value[0] == '/') folder = value;
    }
  }
  if (folder.empty() && !home.empty()) folder = AppendPathDelimiter(home) + "Documents";
  // A configured folder that does not exist gives "", with no second try at ~/Documents.
  return IsDirectory(folder) ? folder : std::string();
}

}  // namespace

std::string ProgramFilePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string ProgramFileFolder() {
  const std::string path = ProgramFilePath();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFileName() {
  const std::string path = RemoveExtension(ProgramFilePath());
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
  return path.substr(path.rfind('/') + 1);
}

std::string SpecialFolderPath(int csidl) {
  switch (csidl) {
    case kAppDataFolder: return ConfigHome();
    case kDocumentsFolder: return DocumentsFolder();
    default: return std::string();
  }
}

AppFolders GetAppFolders() {
  ProgramFolder = ProgramFileFolder();
  ProgramName = ProgramFileName();
  AppFolders folders;
  const std::string appData = SpecialFolderPath(kAppDataFolder);
  folders.Data = ProgramFolder;
  if (!appData.empty()) {
    const std::string data = AppendPathDelimiter(appData) + AppSubfolder;
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    // create_directories returns false for a folder that already exists, so the error code and the
    // folder itself are checked instead of its result.
    if (!ec && IsDirectory(data)) folders.Data = data;
  }
  folders.Documents = SpecialFolderPath(kDocumentsFolder);
  return folders;
}

void GetOsVersion(TOsVersion& info) {
  struct utsname uts {};
  if (::uname(&uts) != 0) return;
  // Cleared only once uname has succeeded, so fields the release does not supply are 0 and not
  // left over.
  info = TOsVersion{};
  info.Platform = kLinuxPlatform;
  // The release begins "major.minor.patch"; whatever follows is ignored.
  const char* p = uts.release;
  int32_t* fields[] = {&info.Major, &info.Minor, &info.Build};
  for (int32_t* field : fields) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    // No digits were read, so this field and the later ones stay 0: "5.10-rc1" gives 5, 10, 0.
    if (end == p) break;
    *field = static_cast<int32_t>(value);
    if (*end != '.') break;
    p = end + 1;
  }
  info.ServicePack = std::string(uts.version).substr(0, 127);
}
