/*
 * Sorts the raw arguments into a request for a text or for the window, and builds the texts
 * themselves. ReadCommandLine goes from left to right and returns at the first match, so
 * "--version --help" asks for the version. A word with two dashes counts as unknown only after
 * IsQtOption has failed to find it in Qt's list.
 */
#include "editor/commandline.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "support/gettext.h"

namespace {

// Options that Qt's application object takes out of the command line itself
// (QGuiApplication, QApplication and the xcb platform); Qt reads each with
// one dash or two.
constexpr std::array<std::string_view, 26> kQtOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount",
    "display", "geometry", "name", "title", "visual", "nograb", "dograb", "sync", "ncols", "cmap",
    "im", "inputstyle", "testability"};

// The word must have at least two characters, which the caller's size check ensures. A value after
// "=" is cut off before the lookup: "--style=x" is searched as "style".
bool IsQtOption(std::string_view word) {
  word.remove_prefix(2);  // "--"
  word = word.substr(0, word.find('='));
  return std::find(kQtOptions.begin(), kQtOptions.end(), word) != kQtOptions.end();
}

// Replaces the first occurrence only; a text without the token comes back unchanged.
std::string Replace(std::string text, std::string_view token, const std::string& by) {
  const std::size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), by);
  return text;
}

}  // namespace

CommandLineRequest ReadCommandLine(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?") return {StartRequest::Help, ""};
    if (arg == "--version") return {StartRequest::Version, ""};
    if (arg.size() > 2 && arg.starts_with("--") && !IsQtOption(arg)) return {StartRequest::Unknown, arg};
  }
  // Nothing matched, so the defaults stand: Window and an empty Option.
  return {};
}

std::string UsageText() {
  // One text in the catalogue, so that a translation keeps its lines together.
  return GetText(
      "Usage: orvane [/lang:de | /lang:en] [FILE]\n"
      "       orvane --help | --version\n"
      "\n"
      "Edits the partition table of an MBR image file (the 520-byte file that\n"
      "vorstal saves from a disk: the disk's geometry and its first sector).\n"
      "orvane never touches a disk.\n"
      "\n"
      "  FILE        the image file to load; without it, the first dialog asks\n"
      "              for one (cancel it to start from Default.mbr)\n"
      "  /lang:de    German texts (/lang:en English; also -lang:de, /l:de)\n"
      "  --help      this text\n"
      "  --version   the program's version\n");
}

std::string VersionText(const std::string& version) { return "orvane " + version + "\n"; }

std::string UnknownOptionText(const std::string& option) {
  // The option is filled in after the lookup, since the catalogue key must stay the constant text
  // with "%s".
  return Replace(GetText("orvane: unknown option %s"), "%s", option) + "\n" +
         GetText("Try \"orvane --help\" for the options.") + "\n";
}
