/*
 * Walks a command line word by word and hands each word to one of the caller's three handlers,
 * after matching long options against the caller's table. The walk and the option reader share one
 * index, which moves on when an option takes the next word as its value. Errors travel back as
 * text, and the first one ends the walk.
 */
#include "cli/longoptions.h"

#include <algorithm>
#include <cstdio>

#include "cli/cmdline.h"
#include "cli/exitcodes.h"

#ifndef MBR_PROJECT_VERSION
#error "MBR_PROJECT_VERSION must be defined by the build (the CMake project version)"
#endif

namespace dos {

bool IsLongOptionWord(std::string_view word) { return word.starts_with("--"); }

// args[i] must already begin with "--", as its first two characters are dropped unchecked. The
// returned Name views the table's text, so that text must outlive the result.
LongOptionWord ReadLongOption(const std::vector<std::string>& args, std::size_t& i,
                              std::span<const LongOption> table) {
  LongOptionWord word;
  const std::string_view text = std::string_view(args[i]).substr(2);
  if (text.empty()) {
    word.EndOfOptions = true;
    return word;
  }
  const auto eq = text.find('=');
  // Without "=", eq is npos and the name is the whole rest. Only the first "=" splits:
  // "--disk=1=2" has the name "disk" and the value "1=2".
  const std::string_view name = text.substr(0, eq);
  const auto option = std::find_if(table.begin(), table.end(), [&](const LongOption& o) { return o.Name == name; });
  if (option == table.end()) {
    word.Error = "unknown option --" + std::string(name);
    return word;
  }
  if (!option->TakesValue) {
    if (eq != std::string_view::npos) word.Error = "option --" + std::string(name) + " takes no value";
  } else if (eq != std::string_view::npos) {
    word.Value = std::string(text.substr(eq + 1));
  } else if (i + 1 < args.size()) {
    // The next word is taken whatever it looks like: in "--disk --help" the value is "--help".
    word.Value = args[++i];
  } else {
    word.Error = "option --" + std::string(name) + " needs a value";
  }
  if (word.Error.empty()) word.Name = option->Name;
  return word;
}

std::string ReadArguments(const std::vector<std::string>& args, std::span<const LongOption> table,
                          const ArgumentHandlers& on) {
  bool namesOnly = false;  // after "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested before the DOS forms, because a word with "--" also begins with "-" and would pass as
    // one of them.
    if (!namesOnly && IsLongOptionWord(arg)) {
      const LongOptionWord word = ReadLongOption(args, i, table);
      if (!word.Error.empty()) return word.Error;
      if (word.EndOfOptions) {
        namesOnly = true;
      } else if (on.Long(word) == ArgumentStep::Stop) {
        return {};
      }
    } else if (!namesOnly && IsOptionWord(arg)) {
      if (on.Dos(arg) == ArgumentStep::Stop) return {};
    } else {
      on.Name(arg);
    }
  }
  return {};
}

std::optional<int16_t> ReadDiskOption(const LongOptionWord& word, std::string& error) {
  const std::optional<int16_t> n = ReadDiskIndex(word.Value);
  if (!n) error = "option --disk needs a disk number (0, 1, ...), not \"" + word.Value + "\"";
  return n;
}

std::span<const char* const> BiosDisksHelpLines() {
  static constexpr const char* kLines[] = {
      "   Disks: BIOS_DISKS=<file or device>[,settings][:...] names disks 0, 1, ..;",
      "          unset, they are the machine's own: set it when trying things out.",
  };
  return kLines;
}

std::string VersionLine(std::string_view program) { return std::string(program) + " " + MBR_PROJECT_VERSION; }

int ReportUsageError(std::string_view program, std::string_view error) {
  const std::string p(program);
  // The error is a view that need not end in a NUL, so its length is passed along.
  std::fprintf(stderr, "%s: %.*s (\"%s --help\" lists the options)\n", p.c_str(), static_cast<int>(error.size()),
               error.data(), p.c_str());
  return kExitUsage;
}

}  // namespace dos
