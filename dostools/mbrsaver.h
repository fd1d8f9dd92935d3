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
#include "dostools/geometry.h"
#include "dostools/mbrrestore.h"

namespace dos {

struct VorstalOptions {
  std::string FileName = "Save.mbr";  // UTF-8, as it is opened
  bool Restore = false;
  RestoreParts Parts;  // "/table", "/code": what a restore writes
  int16_t DiskIndex = 0;
  bool Usage = false;    // "/?" or "--help": write the usage text and end
  bool Version = false;  // "--version": write the version line and end
  // A long option that cannot be read; the run ends with it on standard error.
  std::string UsageError;
};

// Handles the arguments from first to last. Options begin with "/" or "-"; an
// argument that begins with "/" and holds a further "/" is an absolute path.
// Words beginning with "--" are long options; "--" alone ends the options.
VorstalOptions ParseVorstalArguments(const std::vector<std::string>& args);

void WriteVorstalUsage(Terminal& screen);

// The files a run replaces or reads as an image: the image file (found as a
// restore finds it), and for a restore its undo file.
std::vector<std::string> VorstalFiles(const VorstalOptions& options);

// Determines the geometry, then saves or restores. Returns the exit code;
// file failures leave as DosFileError, before the disk is written. Lines for
// standard error go to `diagnostics`.
int RunVorstal(const VorstalOptions& options, BiosDisk& disk, Terminal& screen, const LineWriter& diagnostics = {});

}  // namespace dos
