// Long options of the disk tools ("--name", "--name=value", "--name value"),
// read beside the DOS forms "/x:value" and "-x:value". A word "--" ends the
// options: every word after it is a file name.
#pragma once

#include <cstddef>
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

// The program's name and the toolkit's version: "vorstal 2.0.0.0".
std::string VersionLine(std::string_view program);

// Writes "program: error" with a pointer to "--help" on standard error and
// gives kExitUsage, the exit code of a command line that cannot be run.
int ReportUsageError(std::string_view program, std::string_view error);

}  // namespace dos
