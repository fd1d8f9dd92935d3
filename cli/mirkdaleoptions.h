// mirkdale's command line: its DOS options and long options, the usage
// words it reads, and the names of the files it writes beside the binary file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// What the command line asks for.
struct ScanOptions {
  std::string BinaryName = "MIRKDALE.BIN";  // UTF-8, as it is opened
  bool Protocol = false;
  bool Recover = false;  // "/r": search for lost partitions after the report
  std::string Format;    // the long option of an output format ("json"); empty: the screen
  int16_t DiskIndex = 0;
  bool Usage = false;    // "/?" or --help: the usage text and nothing else
  bool LongHelp = false;  // --help or "-h": the usage text as a Linux tool's help (every option, BIOS_DISKS)
  bool Version = false;  // --version: the program's name and version and nothing else
  std::string UsageError;  // a long option that cannot be run: named here, nothing is done
  // Words that begin with "/" or "-" but are no option of mirkdale ("/x",
  // "-help"): skipped, as DOS tools skip them, but named before a file is replaced.
  std::vector<std::string> IgnoredArguments;
};

// The arguments one after the other: "/d:n", "/p", "/r", "/?" (also with "-"),
// "-h" as a word of its own (the usage text, as "/?"), and
// any other word as the binary file name. A word that begins with "/" and
// holds a further "/" is a path, not an option. Beside them the long options
// --disk=N (or --disk N), --protocol, --recover, --version, --help and one
// for each name of `formats` (mirkdale's output formats: "--json");
// "--" makes every later word a file name. An unknown long option, or one
// with a missing or wrong value, sets UsageError and ends the parsing.
ScanOptions ParseScanArguments(const std::vector<std::string>& args,
                               std::span<const std::string_view> formats = {});

// "mirkdale 2.0.0.0": the program's name and the project's version.
std::string MirkdaleVersionText();

// The protocol's name beside the binary file: its extension becomes "TXT".
std::string ProtocolFileName(const std::string& binaryName);

// The recovered image's name beside the binary file: its extension becomes "MBR".
std::string RecoveredImageName(const std::string& binaryName);

}  // namespace dos
