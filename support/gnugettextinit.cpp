/*
 * Picks the user-interface language from the command line, else from the configuration file, and
 * fills the list of offered languages. SetupLanguages must store the subfolder first, since the
 * configuration path is built from it, and then rebuild LanguageList, since ChooseLanguage returns
 * an index into it. The display names come last because they are looked up in the language that
 * UseLanguage has just activated.
 */
#include "support/gnugettextinit.h"

#include "support/appfolders.h"
#include "support/gettext.h"
#include "support/inifile.h"
#include "support/texthelpers.h"

std::vector<TLanguageId> LanguageList{{"", "System"}};

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Index of the entry whose code equals value (lower-cased), -1 when none does.
int FindCode(const std::string& value) {
  // Only value is lowered, so the list must hold lower-case codes. An empty value matches entry 0.
  const std::string code = LowerAscii(value);
  for (std::size_t i = 0; i < LanguageList.size(); ++i) {
    if (LanguageList[i].Code == code) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::string LanguageConfigFile() {
  std::string folder = SpecialFolderPath(kAppDataFolder);
  if (!folder.empty())
    folder = AppendPathDelimiter(folder) + AppSubfolder;
  else
    folder = ProgramFileFolder();
  return ComposeFileName(folder, ProgramFileName(), "cfg");
}

int ChooseLanguage(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) continue;
    std::string option = arg.substr(1);
    if (!StripOptionName(option, "lang")) continue;
    const int index = FindCode(option);
    // An unlisted code does not end the search: a later argument may still name a listed one.
    if (index >= 0) return index;
  }
  const std::string value = ReadIniString(LanguageConfigFile(), "Language", "LangID", "");
  const int index = FindCode(value);
  return index >= 0 ? index : 0;
}

void SetupLanguages(const std::string& subfolder, const std::vector<std::string>& codes,
                    const std::vector<std::string>& args) {
  AppSubfolder = subfolder;
  // Keeps the system entry and drops the codes of an earlier call, so a repeated call adds no
  // duplicates.
  LanguageList.resize(1);
  for (const std::string& code : codes) LanguageList.push_back({code.substr(0, 2), ""});
  const int index = ChooseLanguage(args);
  UseLanguage(LanguageList[static_cast<std::size_t>(index)].Code);
  for (TLanguageId& language : LanguageList) {
    if (language.Code.empty())
      language.DisplayName = DGetText("units", "System language");
    else if (language.Code == "de")
      language.DisplayName = DGetText("units", "German");
    else if (language.Code == "en")
      language.DisplayName = DGetText("units", "English");
  }
}
