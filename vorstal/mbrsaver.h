// vorstal's work: its command line, saving a disk's MBR with the disk's
// geometry into an MBR image file, and writing such a file back to the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bios/biosdisk.h"
#include "dos/console.h"
#include "cli/exitcodes.h"
#include "bios/geometry.h"
#include "cli/vorstaloptions.h"
#include "vorstal/mbrrestore.h"

namespace dos {

// The usage text of "/?"; with `help` that of --help: the synopsis names
// every option, and the last lines the chain file and BIOS_DISKS.
std::vector<std::string> VorstalUsage(bool help = false);

// Determines the geometry, then saves or restores. Returns the exit code;
// file failures leave as DosFileError, before the disk is written. Lines for
// standard error go to `diagnostics`.
int RunVorstal(const VorstalOptions& options, BiosDisk& disk, Terminal& screen, const LineWriter& diagnostics = {});

}  // namespace dos
