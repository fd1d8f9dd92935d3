/*
 * Turns the argument list into one VorstalOptions value. ReadArguments sorts the words among three
 * handlers, for long options, slash or dash words and file names, which all write into the same
 * result by reference. A handler that returns Stop ends the reading, so words after a help or
 * version request no longer count.
 */
#include "cli/vorstaloptions.h"

#include "cli/cmdline.h"
#include "cli/longoptions.h"
#include "dos/argname.h"
#include "dos/dosname.h"
#include "dos/dostext.h"

namespace dos {

namespace {

constexpr LongOption kLongOptions[] = {
    {"restore"}, {"table"}, {"code"}, {"disk", true}, {"help"}, {"version"},
};

}  // namespace

VorstalOptions ParseVorstalArguments(const std::vector<std::string>& args) {
  VorstalOptions o;
  ArgumentHandlers on;
  on.Long = [&](const LongOptionWord& word) {
    if (word.Name == "restore") {
      o.Restore = true;
    } else if (word.Name == "table") {
      o.Parts.Table = true;
    } else if (word.Name == "code") {
      o.Parts.Code = true;
    } else if (word.Name == "disk") {
      const auto n = ReadDiskOption(word, o.UsageError);
      if (!n) return ArgumentStep::Stop;
      o.DiskIndex = *n;
    } else {
      (word.Name == "help" ? o.Usage : o.Version) = true;
      o.LongHelp = word.Name == "help";
      return ArgumentStep::Stop;
    }
    return ArgumentStep::Next;
  };
  on.Dos = [&](const std::string& arg) {
    // Only the exact words, in lower case: "/Restore" is the ignored letter R.
    const std::string_view word = std::string_view(arg).substr(1);
    // Tested before the split into letter and value, which would leave this word among the ignored
    // arguments.
    if (arg == "-h") {
      o.Usage = o.LongHelp = true;
      return ArgumentStep::Stop;
    }
    if (word == "restore" || word == "table" || word == "code") {
      (word == "restore" ? o.Restore : word == "table" ? o.Parts.Table : o.Parts.Code) = true;
      return ArgumentStep::Next;
    }
    const OptionWord option = SplitOptionWord(arg);
    if (option.Letter == 'D') {
      o.DiskIndex = ParseDiskIndex(option.Value);
    } else if (option.Letter == '?') {
      o.Usage = true;
      return ArgumentStep::Stop;
    } else {
      o.IgnoredArguments.push_back(arg);
    }
    return ArgumentStep::Next;
  };
  on.Name = [&](const std::string& arg) {
    // A later name replaces an earlier one; without any, the default Save.mbr stands.
    o.FileName = ApplyNameRule(arg, [](std::string_view n) { return ComposeDosFileName(n, "mbr"); });
  };
  const std::string error = ReadArguments(args, kLongOptions, on);
  // Assigned only when not empty, so that a message ReadDiskOption left in UsageError is not
  // erased.
  if (!error.empty()) o.UsageError = error;
  return o;
}

}  // namespace dos
