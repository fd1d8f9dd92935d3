// Code page 437, the character set of the disk tools' texts, and UTF-8, the
// character set of the Linux screen and file names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// CP437 text for the screen: every byte as its PC glyph, so bytes below 0x20
// and 0x7F (from a boot sector, say) never reach the terminal as control codes.
std::string Cp437ToScreen(std::string_view text);

// UTF-8 text (a file name typed by the user) for the screen: control codes
// shown as their glyphs, invalid bytes as U+FFFD.
std::string Utf8ToScreen(std::string_view text);

// The CP437 byte of a character: ASCII as itself (controls included), the
// upper half by the code page; nullopt for characters CP437 cannot hold.
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// A whole UTF-8 text in CP437, or nullopt when a character has no CP437 byte.
std::optional<std::string> Utf8ToCp437(std::string_view text);

// The inverse of Utf8ToCp437 (bytes below 0x80 as themselves), for file names.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace dos
