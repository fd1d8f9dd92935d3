// Long options of the disk tools ("--name", "--name=value", "--name value"),
// read beside the DOS forms "/x:value" and "-x:value". A word "--" ends the
// options: every word after it is a file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct LongOption {
  std::string_view Name;  // without the leading "--"
  bool TakesValue = false;
};

struct LongOptionWord {
  std::string_view Name;  // the table's name; empty for "--" and after an error
  std::string Value;
  bool EndOfOptions = false;  // the word was "--"
  // A usage error for standard error ("unknown option --xyz"); empty when the word was read.
  std::string Error;
};

// A word that begins with "--". The DOS forms would read it as the ignored
// letter "-", so a misspelt long option would silently be no option at all.
bool IsLongOptionWord(std::string_view word);

// Reads the long option args[i] against `table`. A value follows "=" or is the
// next word, in which case `i` moves past that word.
LongOptionWord ReadLongOption(const std::vector<std::string>& args, std::size_t& i,
                              std::span<const LongOption> table);

// What a handler of one word leads to: the next word, or the end of the
// command line (the usage text, the version, a value that cannot be used).
enum class ArgumentStep { Next, Stop };

struct ArgumentHandlers {
  std::function<ArgumentStep(const LongOptionWord&)> Long;  // a long option of the table, read
  std::function<ArgumentStep(const std::string&)> Dos;      // a "/x" or "-x" word (IsOptionWord)
  std::function<void(const std::string&)> Name;             // any other word, and every word after "--"
};

// Walks the words from the first to the last, each to its handler. Returns the
// usage error of a long option word that cannot be read, where the walk
// stops; else empty.
std::string ReadArguments(const std::vector<std::string>& args, std::span<const LongOption> table,
                          const ArgumentHandlers& on);

// The disk number of "--disk": a number as for "/d:n", else nullopt and the
// usage error in `error` (no guess at disk 0).
std::optional<int16_t> ReadDiskOption(const LongOptionWord& word, std::string& error);

// The last lines of the disk tools' --help: where the disks come from
// (BIOS_DISKS), so that a first try is pointed at an image file.
std::span<const char* const> BiosDisksHelpLines();

// The program's name and the toolkit's version: "vorstal 2.0.0.0".
std::string VersionLine(std::string_view program);

// Writes "program: error" with a pointer to "--help" on standard error and
// gives kExitUsage, the exit code of a command line that cannot be run.
int ReportUsageError(std::string_view program, std::string_view error);

}  // namespace dos
