// The name of a companion file beside an image file (the chain file
// DISK0.EBR, the GPT file DISK0.GPT): the extension MBR gives way to the
// companion's, written in lower case when the image's extension is ("disk0.mbr"
// gives "disk0.ebr"); any other extension keeps its place and the companion's
// is added ("DISK1.UND.EBR"), and so it is for a name without an extension.
// Folders stay as given.
#pragma once

#include <string>

namespace mbr {

// `extension`: the companion's, in upper case ("EBR", "GPT").
std::string CompanionFileName(const std::string& imagePath, const std::string& extension);

}  // namespace mbr
