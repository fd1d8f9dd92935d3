// The language configuration file and the language option over arbitrary
// bytes: the file (in a scratch configuration folder of this process) and the
// command line choose a listed language or the system's, and the ini reader
// returns either the default or a text that the file holds.
// Input layout: byte 0 selects the section and key asked for besides
// "Language"/"LangID"; the bytes up to the first NUL are the file, the rest
// are arguments separated by NUL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/appfolders.h"
#include "support/gnugettextinit.h"
#include "support/inifile.h"
#include "testkit/testkit.h"

namespace {

// A broken rule names its line before the fuzzer stops.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const testkit::ScratchFolder scratch("langfile-fuzz");
  static const bool ready = [] {
    ::setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    AppSubfolder = "";
    LanguageList = {{"", ""}, {"en", ""}, {"de", ""}};
    return true;
  }();
  (void)ready;

  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string file = rest.substr(0, nul);
  std::vector<std::string> args;
  if (nul != std::string::npos) {
    std::string current;
    for (std::size_t i = nul + 1; i < rest.size(); ++i) {
      if (rest[i] == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current += rest[i];
      }
    }
    args.push_back(current);
  }
  const std::string config = LanguageConfigFile();
  std::filesystem::create_directories(std::filesystem::path(config).parent_path());
  std::ofstream(config, std::ios::binary | std::ios::trunc) << file;

  const int index = ChooseLanguage(args);
  CHECK(index >= 0 && index < static_cast<int>(LanguageList.size()));

  static const std::string kDefault = "\x01" "default";  // told apart from the values of files
  static const char* const kNames[][2] = {{"Language", "LangID"}, {"Config", "Filename"}, {"language", "langid"},
                                          {"", ""}, {"[", "="}};
  const auto& [section, key] = kNames[data[0] % 5];
  const std::string value = ReadIniString(config, section, key, kDefault);
  CHECK(value == kDefault || file.find(value) != std::string::npos);
  return 0;
}
