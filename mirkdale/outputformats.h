// mirkdale's output formats, one row each: the screen with its protocol, and
// those a long option asks for (--json). A new format is one class of
// RunOutput and one row of the table in outputformats.cpp.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/mirkdaleoptions.h"
#include "mirkdale/runoutputs.h"

namespace dos {

class Terminal;

// What a format's output is made from.
struct OutputContext {
  const ScanOptions& Options;
  Terminal& Console;
  std::string ProtocolName;  // empty without "/p"
  int Fd;                    // standard output, for a format that owns it
};

struct OutputFormat {
  std::string_view Option;  // the long option without "--"; empty for the screen
  // The format's output alone goes to standard output: what the screen would
  // say besides (a run-time error, say) goes to standard error, and the
  // protocol is written beside it without a screen.
  bool OwnsStandardOutput;
  std::unique_ptr<RunOutput> (*Make)(const OutputContext&);
};

// The format the options ask for: the screen unless a format's option was given.
const OutputFormat& FormatOf(const ScanOptions& options);

// The long options of the formats, for the command line.
std::vector<std::string_view> OutputFormatOptions();

// mirkdale's command line with the formats' long options.
ScanOptions ParseMirkdaleArguments(const std::vector<std::string>& args);

// The outputs of one run: the protocol first when the format owns standard
// output (when it cannot be created, no document was begun), then the format's.
RunOutputs OutputsFor(const OutputContext& context);

}  // namespace dos
