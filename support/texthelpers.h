// Text, file-name and option helpers of orvane. Plain functions without state
// and without Qt; texts are UTF-8 std::strings, "/" is the path delimiter and a
// name beginning with "/" is an absolute name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Removes blanks and tabs from the front; nothing else.
std::string TrimLeadingBlanks(const std::string& text);

// Cuts the last dot and what follows it, unless a "/" comes first when scanning
// from the end: "a.b.c" -> "a.b", "/x.y/file" unchanged, "name." -> "name".
std::string RemoveExtension(const std::string& fileName);

// folder + "/" + name, with "." + ext added when the name holds no dot at all.
// An absolute name or an empty folder gives the name alone.
std::string ComposeFileName(const std::string& folder, const std::string& name,
                            const std::string& ext);

// Adds a trailing "/" to a non-empty path that lacks one.
std::string AppendPathDelimiter(const std::string& path);

// True when text, lower-cased, is the beginning of keyword (given in lower case).
// An empty text abbreviates every keyword.
bool IsAbbreviation(const std::string& text, const std::string& keyword);

// When option is "<abbreviation of keyword>:rest", leaves "rest" in option and
// gives true; otherwise option stays as it was.
bool StripOptionName(std::string& option, const std::string& keyword);

// The standard integer reading in a width of bits (32 or 64): blanks, one
// optional sign, then decimal digits within the signed range, or hexadecimal
// digits after "$", "x", "X", "0x" or "0X" (at most bits / 4 significant ones,
// a bit pattern read as signed, which the sign negates). Nothing may follow
// the digits; nullopt for anything that is not such a number.
std::optional<int64_t> ReadIntegerText(const std::string& text, int bits);

// Reads the signed 64-bit number in front of the first separator (decimal, or
// hexadecimal after "$", "x", "X", "0x", "0X"), removing it and the separator
// from text. A bad number gives defaultValue and sets failed; failed is never
// cleared here.
int64_t ReadInt64Token(std::string& text, char separator, bool& failed, int64_t defaultValue);

// Gives the text before the first separator and removes it and the separator.
std::string CutToken(std::string& text, char separator);
