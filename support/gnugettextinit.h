// Choosing orvane's user-interface language once at start-up.
//
// SetupLanguages runs before the application object exists, so it holds no Qt:
// the QTranslators for Qt's own texts are installed afterwards by
// InstallQtTranslators (translatecomponent.h), in the language chosen here.
#pragma once

#include <string>
#include <vector>

struct TLanguageId {
  std::string Code;         // at most 2 lower-case letters; "" = the system language
  std::string DisplayName;  // in the chosen language
};

// Entry 0 is the system language; SetupLanguages adds the offered codes from 1 on.
extern std::vector<TLanguageId> LanguageList;

// Builds LanguageList from codes (each cut to two characters), chooses the
// language with ChooseLanguage, activates it (UseLanguage) and names the entries
// in "units". subfolder becomes AppSubfolder. args: the command line without
// the program name.
void SetupLanguages(const std::string& subfolder, const std::vector<std::string>& codes,
                    const std::vector<std::string>& args);

// Index into LanguageList: the first "/lang:<code>" or "-lang:<code>" argument
// (any abbreviation of "lang", also none: "/:de") naming a listed code, else
// LangID in section "Language" of <application-data folder>/<AppSubfolder>/
// <program name>.cfg, else 0.
int ChooseLanguage(const std::vector<std::string>& args);

// The language configuration file that ChooseLanguage reads.
std::string LanguageConfigFile();
