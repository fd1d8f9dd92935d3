// The image file named on orvane's command line. No Qt here.
#pragma once

#include <string>
#include <vector>

// The first argument that is neither a language option ("/lang:de", "-l:en",
// "/:de", as the language selection reads them, known code or not) nor another
// option beginning with "-"; after "--" every argument is a file name. A path
// such as "/home/me/disk1.mbr" is a file name. "" when there is none.
std::string FileArgument(const std::vector<std::string>& args);
