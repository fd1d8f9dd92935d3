/*
 * Turns mirkdale's arguments into one ScanOptions, which three handlers fill while ReadArguments
 * walks the words. A later file name or disk number replaces an earlier one, while the protocol
 * and recover flags stay set once given. The names of the protocol and the recovered image come
 * from the binary name by a change of extension.
 */
#include "cli/mirkdaleoptions.h"

#include <algorithm>
#include <iterator>

#include "cli/cmdline.h"
#include "cli/longoptions.h"
#include "dos/argname.h"
#include "dos/dosname.h"
#include "dos/dostext.h"

namespace dos {

namespace {

// mirkdale's long options beside its DOS forms and its output formats.
constexpr LongOption kLongOptions[] = {
    {"disk", true}, {"protocol"}, {"recover"}, {"version"}, {"help"},
};

}  // namespace

std::string MirkdaleVersionText() { return VersionLine("mirkdale"); }

ScanOptions ParseScanArguments(const std::vector<std::string>& args, std::span<const std::string_view> formats) {
  ScanOptions options;
  std::vector<LongOption> table(std::begin(kLongOptions), std::end(kLongOptions));
  // Each format name becomes a long option without a value; the same list later tells the handler
  // which names to store in Format.
  for (const std::string_view format : formats) table.push_back({format});
  ArgumentHandlers on;
  on.Long = [&](const LongOptionWord& word) {
    if (word.Name == "disk") {
      // On failure this fills UsageError itself. Stop then makes ReadArguments return an empty
      // string, so the message has to survive the end of the parsing.
      const auto n = ReadDiskOption(word, options.UsageError);
      if (!n) return ArgumentStep::Stop;
      options.DiskIndex = *n;
      return ArgumentStep::Next;
    }
    options.Protocol = options.Protocol || word.Name == "protocol";
    options.Recover = options.Recover || word.Name == "recover";
    if (std::ranges::find(formats, word.Name) != formats.end()) options.Format = word.Name;
    // Plain assignment is enough here and for Usage: a true value stops the walk at once, so no
    // later word can clear it.
    options.Version = word.Name == "version";
    options.Usage = options.LongHelp = word.Name == "help";
    return options.Usage || options.Version ? ArgumentStep::Stop : ArgumentStep::Next;
  };
  on.Dos = [&](const std::string& arg) {
    // "-h" alone asks for help, as on any Linux tool; "-hx" and "-help" stay
    // the ignored letter H of the DOS forms.
    if (arg == "-h") {
      options.Usage = options.LongHelp = true;
      return ArgumentStep::Stop;
    }
    const OptionWord option = SplitOptionWord(arg);
    if (option.Letter == 'D') {
      // An unreadable number selects disk 0 instead of ending the parsing as --disk does; "/d1"
      // has an empty value and so also means disk 0.
      options.DiskIndex = ParseDiskIndex(option.Value);
    } else if (option.Letter == 'P') {
      options.Protocol = true;
    } else if (option.Letter == 'R') {
      options.Recover = true;
    } else if (option.Letter == '?') {
      options.Usage = true;
      return ArgumentStep::Stop;
    } else {
      options.IgnoredArguments.push_back(arg);
    }
    return ArgumentStep::Next;
  };
  on.Name = [&](const std::string& arg) {
    options.BinaryName = ApplyNameRule(arg, [](std::string_view name) { return ComposeDosFileName(name, "BIN"); });
  };
  const std::string error = ReadArguments(args, table, on);
  // Copied only when set, or the message left by a bad --disk value would be wiped.
  if (!error.empty()) options.UsageError = error;
  return options;
}

std::string ProtocolFileName(const std::string& binaryName) {
  return ApplyNameRule(binaryName, [](std::string_view name) { return ChangeExtension(name, "TXT"); });
}

std::string RecoveredImageName(const std::string& binaryName) {
  return ApplyNameRule(binaryName, [](std::string_view name) { return ChangeExtension(name, "MBR"); });
}

}  // namespace dos
