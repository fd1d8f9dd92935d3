// A tiny program that runs the language start-up as orvane does and prints
// what it chose, so that tests can try each case in a fresh process with its
// own environment. PROBE_CODES (","-separated, default "de,en") and
// PROBE_SUBFOLDER stand in for the program's fixed arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/gettext.h"
#include "support/gnugettextinit.h"

int main(int argc, char** argv) {
  std::vector<std::string> codes;
  const char* codeText = std::getenv("PROBE_CODES");
  std::string rest = codeText ? codeText : "de,en";
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    codes.push_back(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  const char* subfolder = std::getenv("PROBE_SUBFOLDER");
  const std::vector<std::string> args(argv + 1, argv + argc);
  SetupLanguages(subfolder ? subfolder : "", codes, args);
  const int index = ChooseLanguage(args);  // the choice SetupLanguages made, now that the list is built
  std::string names;
  for (const TLanguageId& l : LanguageList) names += l.Code + "=" + l.DisplayName + ";";
  std::printf("index=%d\nnames=%s\nquit=%s\nerror=%s\n", index, names.c_str(),
              GetText("&Quit").c_str(), LibGetText("Error").c_str());
  return 0;
}
