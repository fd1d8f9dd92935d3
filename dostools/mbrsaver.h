// vorstal's work: its command line, saving a disk's MBR with the disk's
// geometry into an MBR image file, and writing such a file back to the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dostools/biosdisk.h"
#include "dostools/console.h"
#include "dostools/exitcodes.h"

namespace dos {

struct VorstalOptions {
  std::string FileName = "Save.mbr";  // UTF-8, as it is opened
  bool Restore = false;
  int16_t DiskIndex = 0;
  bool Usage = false;  // "/?" or "--help": write the usage text and end
};

// Handles the arguments from first to last. Options begin with "/" or "-"; an
// argument that begins with "/" and holds a further "/" is an absolute path.
VorstalOptions ParseVorstalArguments(const std::vector<std::string>& args);

void WriteVorstalUsage(Terminal& screen);

// Determines the geometry, then saves or restores. Returns the exit code;
// file failures leave as DosFileError, before the disk is written.
int RunVorstal(const VorstalOptions& options, BiosDisk& disk, Terminal& screen);

}  // namespace dos
