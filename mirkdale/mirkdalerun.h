// The whole run of mirkdale: its files, the report, the table check and the
// search for lost partitions, on the screen, in the protocol or as JSON.
#pragma once

#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "recovery/recoveryrun.h"

namespace dos {

class Terminal;

// The whole run of mirkdale on the BIOS `disk`: the report on the screen (and in
// the protocol), the sectors read in the binary file; with "/r" the search's
// result after the report and the recovered table in an image file, whose
// boot code comes from `defaultMbr` when the disk's MBR lacks the signature.
// With --json the report is one JSON document written to `jsonFd` instead,
// and `console` gets no report lines. Returns the exit code. A file that
// cannot be created or written throws DosFileError.
int RunMirkdale(const std::vector<std::string>& args, BiosDisk& disk, Terminal& console,
                const std::string& defaultMbr = DefaultMbrPath(), int jsonFd = 1);

}  // namespace dos
