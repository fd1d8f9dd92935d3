// Outside text through the disk tools' text handling: a BIOS_DISKS value, a
// command-line file name under both name rules, a whole vorstal command line
// (one word per line), and the screen conversions, which must never let a
// control code through to the terminal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/argname.h"
#include "dos/cp437.h"
#include "bios/disktable.h"
#include "dos/dostext.h"
#include "vorstal/mbrrestore.h"
#include "vorstal/mbrsaver.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckScreenText(const std::string& s) {
  for (const char c : s) Check(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const auto table = dos::ParseDiskTable(text);
  Check(table.Error.empty() != table.Entries.empty() || text.empty());
  for (const auto& e : table.Entries) Check(!e.Path.empty());

  CheckScreenText(dos::Cp437ToScreen(text));
  const std::string screen = dos::Utf8ToScreen(text);
  CheckScreenText(screen);
  // What reaches the screen is valid UTF-8 throughout.
  Check(dos::Utf8ToScreen(screen) == screen);

  if (text.find('\0') == std::string::npos) {  // arguments hold no NUL
    const std::string composed =
        dos::ApplyNameRule(text, [](std::string_view n) { return dos::ComposeDosFileName(n, "mbr"); });
    const std::string changed =
        dos::ApplyNameRule(text, [](std::string_view n) { return dos::ChangeExtension(n, "TXT"); });
    Check(composed.find('\0') == std::string::npos && changed.find('\0') == std::string::npos);
    // The folders before the last "/" stay as typed.
    const auto slash = text.rfind('/');
    if (slash != std::string::npos) {
      Check(composed.compare(0, slash + 1, text, 0, slash + 1) == 0);
      Check(changed.compare(0, slash + 1, text, 0, slash + 1) == 0);
    }
  }
  (void)dos::UpperCaseCp437(text);

  std::vector<std::string> words;
  for (std::size_t from = 0, at; from <= text.size(); from = at + 1) {
    at = std::min(text.find('\n', from), text.size());
    words.push_back(text.substr(from, at - from));
  }
  const dos::VorstalOptions options = dos::ParseVorstalArguments(words);
  if (options.UsageError.empty() && options.FileName.find('\0') == std::string::npos) {
    // The undo file stays in the image file's folder.
    const std::string undo = dos::UndoFileName(options.FileName);
    const auto slash = options.FileName.rfind('/');
    if (slash != std::string::npos) Check(undo.compare(0, slash + 1, options.FileName, 0, slash + 1) == 0);
  }
  return 0;
}
