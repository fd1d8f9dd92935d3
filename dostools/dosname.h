// Finding an existing file the way DOS does: without regard to case.
#pragma once

#include <string>

namespace dos {

// The name of the file that DOS would open for `path`, whose last component is
// already upper-cased by the DOS name rules. The path itself when it exists;
// otherwise the one entry of its folder whose upper-cased name equals that last
// component (orvane's save dialog, for one, writes "DISK0.mbr"); otherwise, or
// when several entries match, the path unchanged, so that opening it fails as
// it would have.
std::string FindDosName(const std::string& path);

}  // namespace dos
