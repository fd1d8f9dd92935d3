// Text functions of the disk tools, on CP437 byte strings (std::string holding
// code page 437 bytes): upper-casing, default and changed file extensions,
// and numbers as decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// Longest DOS text; longer results of UpperCaseCp437 are cut.
constexpr std::size_t kDosTextMax = 255;

// a-z to A-Z, the German umlauts to their capitals (0x84->0x8E, 0x94->0x99,
// 0x81->0x9A), sharp s (0xE1) to "SS"; every other byte unchanged.
std::string UpperCaseCp437(std::string_view text);

// Adds "." + extension when the name's last path component has no dot (and the
// extension is not empty), then upper-cases that component. The folders before
// the last "/" are kept as typed: Linux names are case-sensitive.
// File names are never cut to 255 characters: a cut name would be another file.
std::string ComposeDosFileName(std::string_view name, std::string_view extension);

// Upper-cases the last path component, cuts it after its first dot (or adds a
// dot) and appends the extension; an empty extension drops the dot.
std::string ChangeExtension(std::string_view name, std::string_view extension);

// Decimal text right-aligned in `width` characters when width > 0 (never cut);
// when width < 0, grouped in thousands with blanks ("1 234 567"). A negative
// number never gets a blank straight after its sign.
std::string IntToText(int32_t value, int16_t width);

// Decimal, grouped in thousands with blanks as the report's numbers are: "1 234 567".
std::string GroupedNumber(uint64_t value);

}  // namespace dos
