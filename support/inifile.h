// Reading one value of an ini-format text file ("[Section]", "Key=Value").
// Section and key names are compared without regard to letter case; blanks
// around names and values are dropped, as are quotes around a whole value.
#pragma once

#include <string>

// The value, or defaultValue when the file, section or key is missing.
std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
