/*
 * Recognises and splits DOS-style option words and reads disk numbers. Both number readers share
 * one strict parser; one of them turns its nullopt into 0.
 */
#include "cli/cmdline.h"

#include <cctype>
#include <charconv>

namespace dos {

bool IsOptionWord(std::string_view word) {
  if (word.empty() || (word[0] != '/' && word[0] != '-')) return false;
  // "/d:1" is an option, "/tmp/x" a path; a word beginning with "-" may hold any number of
  // slashes.
  return !(word[0] == '/' && word.find('/', 1) != std::string_view::npos);
}

OptionWord SplitOptionWord(std::string_view word) {
  OptionWord o;
  const std::string_view rest = word.substr(1);
  if (rest.empty()) return o;
  o.Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
  if (rest.size() > 2) o.Value = rest.substr(2);
  return o;
}

int16_t ParseDiskIndex(std::string_view text) { return ReadDiskIndex(text).value_or(0); }

std::optional<int16_t> ReadDiskIndex(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  // Unsigned digits only: a second sign ("--5") is no number.
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // Stopping before the end refuses trailing text, so "1x" is no number.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (base == 16) {
    if (v > 0xFFFF) return std::nullopt;
    const auto pattern = static_cast<uint16_t>(v);
    // The sign negates modulo 65536: "-$1" becomes $FFFF, which is -1.
    return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - pattern) : pattern);
  }
  // Widened to 64 bits so that negating any 32-bit value cannot overflow before the range check.
  const int64_t value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
  return static_cast<int16_t>(value);
}

}  // namespace dos
