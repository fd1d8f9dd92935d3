// vorstal's command line: what a run is to do, read from its DOS options and
// long options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// The bytes of the image's sector that a restore writes over the disk's
// present sector: all 512; with Table bytes 446-511 (the four entries and
// 0x55 0xAA); with Code bytes 0-439 (the boot code). Both together keep only
// the disk signature (bytes 440-445).
struct RestoreParts {
  bool Table = false;
  bool Code = false;
  bool Whole() const { return !Table && !Code; }
  // The header is compared with the disk only when the table is written:
  // boot code does not depend on the geometry.
  bool WritesTable() const { return Whole() || Table; }
};

struct VorstalOptions {
  std::string FileName = "Save.mbr";  // UTF-8, as it is opened
  bool Restore = false;
  RestoreParts Parts;  // "/table", "/code": what a restore writes
  int16_t DiskIndex = 0;
  bool Usage = false;    // "/?" or "--help": write the usage text and end
  bool LongHelp = false;  // "--help" or "-h": the usage text as a Linux tool's help (every option, BIOS_DISKS)
  bool Version = false;  // "--version": write the version line and end
  // A long option that cannot be read; the run ends with it on standard error.
  std::string UsageError;
  // The "/x" and "-x" words that were no option ("/Restore", "-help"), in
  // command-line order. A save then keeps an existing file instead of
  // replacing it: the user most likely meant another option.
  std::vector<std::string> IgnoredArguments;
};

// Handles the arguments from first to last. Options begin with "/" or "-"; an
// argument that begins with "/" and holds a further "/" is an absolute path.
// Words beginning with "--" are long options; "--" alone ends the options.
// "-h" as a word of its own asks for the usage text, as "/?" and "--help" do.
VorstalOptions ParseVorstalArguments(const std::vector<std::string>& args);

}  // namespace dos
