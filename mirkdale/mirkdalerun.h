// The whole run of mirkdale: its files, the report, the table check, the
// table's own view and the search for lost partitions, told to the outputs
// the options ask for (the screen and the protocol, or another format).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "cli/mirkdaleoptions.h"
#include "recovery/recoveryrun.h"

namespace dos {

class Terminal;

// The whole run of mirkdale on the BIOS `disk` with the parsed `options`: the
// report on the screen (and in the protocol), the sectors read in the binary
// file; with "/r" the search's result after the report and the recovered
// table in an image file, whose boot code comes from `defaultMbr` when the
// disk's MBR lacks the signature. With a format that owns standard output
// (--json: one JSON document) the report is written to `outputFd` instead,
// and `console` gets no report lines. Lines for
// standard error go to `diagnostics` (without the program's name). Returns the
// exit code. A file that cannot be created or written throws DosFileError.
int RunMirkdale(const ScanOptions& options, BiosDisk& disk, Terminal& console, const LineWriter& diagnostics = {},
                const std::string& defaultMbr = DefaultMbrPath(), int outputFd = 1);

// The usage text of "/?", line by line.
std::span<const char* const> MirkdaleUsage();

// The usage text of --help: its synopsis names every option, its last lines
// BIOS_DISKS.
std::vector<std::string> MirkdaleHelp();

}  // namespace dos
