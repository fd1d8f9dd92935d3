// File names typed on a Linux command line (UTF-8) under the DOS name rules,
// which work on CP437 text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dos {

using NameRule = std::function<std::string(std::string_view cp437)>;

// Applies `rule` (ComposeDosFileName or ChangeExtension with their extension)
// to a UTF-8 argument and gives the UTF-8 name to open. Characters that CP437
// holds follow the rule (upper-casing included); any other character, and any
// byte that is not valid UTF-8, passes through unchanged in its place.
std::string ApplyNameRule(std::string_view utf8, const NameRule& rule);

}  // namespace dos
