/*
 * Finds the image file among the command-line arguments in one pass from left to right, returning
 * the first argument that no rule skips.
 */
#include "editor/fileargument.h"

#include "support/texthelpers.h"

namespace {

bool IsLanguageOption(const std::string& arg) {
  if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) return false;
  std::string option = arg.substr(1);
  return StripOptionName(option, "lang");
}

}  // namespace

std::string FileArgument(const std::vector<std::string>& args) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    if (!optionsEnded) {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      // Testing for "-" alone would take "/lang:de" for a file; a path such as "/home/me/a.mbr"
      // passes both tests.
      if (IsLanguageOption(arg) || arg[0] == '-') continue;
    }
    return arg;
  }
  return std::string();
}
