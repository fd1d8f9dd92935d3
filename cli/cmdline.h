// The words of the disk tools' command lines: options ("/x:value" or "-x:value")
// and the disk number of "/d:n". File names go through argname.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dos {

// An option begins with "/" or "-". A word that begins with "/" and holds a
// further "/" is an absolute path, not an option.
bool IsOptionWord(std::string_view word);

struct OptionWord {
  char Letter = 0;         // upper-cased; 0 for a bare "/" or "-"
  std::string_view Value;  // after the letter and the character after it (normally ":")
};

// Splits an option word; the character after the letter is always skipped,
// so "/d1" has the letter D and an empty value.
OptionWord SplitOptionWord(std::string_view word);

// The number of "/d:n": leading blanks skipped, an optional sign, then decimal
// digits or "$" and hexadecimal digits. Anything else is 0, and so is a decimal
// value outside the signed 16-bit range or a hexadecimal one above $FFFF
// (which is the 16-bit pattern: $FFFF is -1).
int16_t ParseDiskIndex(std::string_view text);

// The same number, or nullopt where ParseDiskIndex falls back to 0: a long
// option ("--disk=x") refuses what it cannot read instead of guessing disk 0.
std::optional<int16_t> ReadDiskIndex(std::string_view text);

}  // namespace dos
