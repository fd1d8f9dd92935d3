// The frame that vorstal's and mirkdale's main run in: the disk table from
// BIOS_DISKS, the system's reasons on standard error, and the run-time error
// report for a file error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "dos/console.h"

namespace dos {

// Runs `run` on the BIOS of the disk table and returns the exit code. A
// malformed BIOS_DISKS ends with kExitBadDiskTable before any disk is opened
// (not when only the usage text is asked for); a DosFileError ends with the
// run-time error report on the screen and its DOS number. Lines on standard
// error begin with `program` and follow the screen's lines written before them.
// `outputs` are the files the run will replace, or read as an MBR image for a
// restore: one that is a disk of the table (an image named like the file) ends
// with kExitOutputIsDisk.
int RunDosTool(const char* program, bool usageOnly, const std::vector<std::string>& outputs, Terminal& screen,
               const std::function<int(BiosDisk&)>& run);

// The same, handing `run` the writer of lines for standard error as well.
using DiagnosticWriter = std::function<void(const std::string&)>;
int RunDosTool(const char* program, bool usageOnly, const std::vector<std::string>& outputs, Terminal& screen,
               const std::function<int(BiosDisk&, const DiagnosticWriter&)>& run);

}  // namespace dos
