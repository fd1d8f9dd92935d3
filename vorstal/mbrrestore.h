// Writing an MBR image file back to a disk, as a short sequence: read the
// files and the disk's present sectors, plan (restoreplan.h), show the
// plan's lines and ask its questions, keep the undo files, write each
// sector, and read it back, which alone may report success.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "bios/biosdisk.h"
#include "dos/console.h"
#include "bios/geometry.h"
#include "cli/runfiles.h"
#include "cli/vorstaloptions.h"
#include "vorstal/restoreplan.h"

namespace dos {

// The restore of `fileName` (as composed from the command line; it is looked
// up without regard to case). File failures leave as DosFileError, and always
// before the disk is written; `diagnostics` gets the lines for standard error.
void RestoreMbr(const std::string& fileName, RestoreParts parts, BiosDisk& disk, const DriveGeometry& drive,
                Terminal& screen, const LineWriter& diagnostics);

}  // namespace dos
