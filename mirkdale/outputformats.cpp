/*
 * Picks a run's output from a table with one row per format. The command line is parsed with the
 * long options of that same table, FormatOf finds the row again by its option, and the row's Make
 * builds the output.
 */
#include "mirkdale/outputformats.h"

#include "mirkdale/jsonoutput.h"
#include "mirkdale/textoutput.h"

namespace dos {

namespace {

// The screen first: it is the format without an option.
constexpr OutputFormat kFormats[] = {
    {"", false,
     [](const OutputContext& c) -> std::unique_ptr<RunOutput> {
       return std::make_unique<TextOutput>(&c.Console, c.ProtocolName, c.Batch);
     }},
    {"json", true,
     [](const OutputContext& c) -> std::unique_ptr<RunOutput> {
       return std::make_unique<JsonOutput>(c.Fd, c.Options.DiskIndex, MBR_PROJECT_VERSION);
     },
     [](int fd, const ScanOptions& options, const std::string& reason) {
       WriteFailedRunDocument(fd, options.DiskIndex, MBR_PROJECT_VERSION, reason);
     }},
};

}  // namespace

const OutputFormat& FormatOf(const ScanOptions& options) {
  for (const OutputFormat& f : kFormats)
    if (f.Option == options.Format) return f;
  // The fallback relies on the screen being row 0.
  return kFormats[0];
}

std::vector<std::string_view> OutputFormatOptions() {
  std::vector<std::string_view> names;
  for (const OutputFormat& f : kFormats)
    if (!f.Option.empty()) names.push_back(f.Option);
  return names;
}

ScanOptions ParseMirkdaleArguments(const std::vector<std::string>& args) {
  return ParseScanArguments(args, OutputFormatOptions());
}

RunOutputs OutputsFor(const OutputContext& context) {
  const OutputFormat& format = FormatOf(context.Options);
  RunOutputs outputs;
  // The screen's row passes the protocol's name to its own TextOutput, so a second one is added
  // just for a format such as json, with a null terminal.
  if (format.OwnsStandardOutput && !context.ProtocolName.empty())
    outputs.Add(std::make_unique<TextOutput>(nullptr, context.ProtocolName, context.Batch));
  outputs.Add(format.Make(context));
  return outputs;
}

}  // namespace dos
