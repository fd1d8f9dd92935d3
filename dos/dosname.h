// Finding an existing file the way DOS does: without regard to case.
#pragma once

#include <string>
#include <vector>

namespace dos {

// The entries of the folder of `path` whose upper-cased name (DOS rules)
// equals its last component, which is already upper-cased; empty when `path`
// itself exists.
std::vector<std::string> DosNameMatches(const std::string& path);

// The name of the file that DOS would open for `path`: the path itself when
// it exists; otherwise its one match (orvane's save dialog, for one, writes
// "DISK0.mbr" for a typed "DISK0"); otherwise, or when several names match,
// the path unchanged, so that opening it fails.
std::string FindDosName(const std::string& path);

}  // namespace dos
