/*
 * The hexadecimal, octal and binary readers take sign, prefix and blanks off a text and turn the
 * digits into a 32-bit pattern, while TextToInteger and TextToInteger64 hand the text to
 * ReadIntegerText as it is; a text that does not fit ends in EConvertError. The formatters work in
 * a fixed order: digits from the low end, then zero padding, then group blanks, so that the
 * padding is grouped too.
 */
#include "controls/numtext.h"

#include <algorithm>
#include <optional>

#include "support/gettext.h"
#include "support/texthelpers.h"

namespace {

constexpr const char* kUnitsDomain = "units";
constexpr char kHexDigits[] = "0123456789ABCDEF";

[[noreturn]] void RaiseNotInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

// The shared steps of the octal and binary readers: "-", prefix, blanks, then
// digits below radix accumulated in wrapping 32-bit arithmetic.
int32_t ParseRadixText(const std::string& input, char prefix, uint32_t radix,
                       const char* message) {
  if (input.empty()) return 0;
  std::string text = input;
  // The order is fixed: a minus sign counts only as the first character and the prefix only after
  // it, so -%17 is -15 while %-17 is refused.
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  if (!text.empty() && text[0] == prefix) text.erase(0, 1);
  text = RemoveBlanks(text);
  uint32_t value = 0;
  // With nothing left after sign and prefix the loop does not run and the result is 0.
  for (const char c : text) {
    const auto d = static_cast<uint32_t>(c - '0');
    if (c < '0' || d >= radix) throw EConvertError(FillPlaceholder(DGetText(kUnitsDomain, message), text));
    // Overflow drops the high bits: octal 40000000000 is 2^32 and gives 0.
    value = value * radix + d;
  }
  if (negative) value = ~value + 1;
  return static_cast<int32_t>(value);
}

// Digits of value in a power-of-two radix, split off from the low end.
std::string PowerOfTwoDigits(uint32_t value, int bitsPerDigit) {
  const uint32_t mask = (1u << bitsPerDigit) - 1;
  std::string digits;
  // Runs at least once, so that 0 gives one digit; 10 in octal gives 2, then 1 in front: 12.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (value & mask)));
    value >>= bitsPerDigit;
  } while (value != 0);
  return digits;
}

}  // namespace

char NumModePrefix(TNumMode mode) {
  switch (mode) {
    case nmHex: return '$';
    case nmOctal: return '%';
    case nmBin: return '!';
    case nmDecimal: break;
  }
  return '\0';
}

int NumModeBitsPerDigit(TNumMode mode) {
  switch (mode) {
    case nmHex: return 4;
    case nmOctal: return 3;
    case nmBin: return 1;
    case nmDecimal: break;
  }
  return 0;
}

int NumModeDigitsPerByte(TNumMode mode) {
  switch (mode) {
    case nmHex: return 2;
    case nmBin: return 8;
    case nmOctal:
    case nmDecimal: break;
  }
  return 3;
}

int32_t TextToInteger(const std::string& text) {
  const std::optional<int64_t> value = ReadIntegerText(text, 32);
  if (!value) RaiseNotInteger(text);
  return static_cast<int32_t>(*value);
}

int64_t TextToInteger64(const std::string& text) {
  const std::optional<int64_t> value = ReadIntegerText(text, 64);
  if (!value) RaiseNotInteger(text);
  return *value;
}

int32_t ParseHexText(const std::string& input) {
  if (input.empty()) return 0;
  std::string text = input;
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  // The added $ makes ReadIntegerText take the digits as hexadecimal, so 12 reads as 18; it also
  // appears in the error message, where the minus sign is missing.
  if (!text.empty() && text[0] != '$') text.insert(text.begin(), '$');
  text = RemoveBlanks(text);
  const std::optional<int64_t> value = ReadIntegerText(text, 32);
  if (!value)
    throw EConvertError(FillPlaceholder(DGetText(kUnitsDomain, "%s is no valid hex value"), text));
  auto pattern = static_cast<uint32_t>(*value);
  if (negative) pattern = ~pattern + 1;
  return static_cast<int32_t>(pattern);
}

int32_t ParseOctalText(const std::string& text) {
  return ParseRadixText(text, '%', 8, "%s is no valid octal value");
}

int32_t ParseBinaryText(const std::string& text) {
  return ParseRadixText(text, '!', 2, "%s is no valid binary value");
}

std::string FormatHexText(uint32_t value, int digits, int group) {
  std::string text;
  do {
    text.insert(text.begin(), kHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (digits <= 32) text = PadLeftText(text, '0', digits);
  return GroupDigitsText(text, group);
}

std::string FormatDecimalText(uint32_t value, int digits, int group) {
  return GroupDigitsText(ZeroPadDecimal(value, digits), group);
}

std::string FormatOctalText(uint32_t value, int digits, int group) {
  return GroupDigitsText(PadLeftText(PowerOfTwoDigits(value, 3), '0', digits), group);
}

std::string FormatBinaryText(uint32_t value, int digits, int group) {
  return GroupDigitsText(PadLeftText(PowerOfTwoDigits(value, 1), '0', digits), group);
}

std::string ZeroPadDecimal(int64_t value, int width) {
  const bool negative = value < 0;
  // The magnitude in unsigned arithmetic, so that the lowest value has one too.
  const uint64_t magnitude = negative ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
  std::string text = std::to_string(magnitude);
  if (!negative) return PadLeftText(text, '0', width);
  // The minus sign takes one place of the width; width 0 passes -1, which PadLeftText takes as no
  // padding.
  return "-" + PadLeftText(text, '0', width - 1);
}

std::string HexByteText(uint8_t b) {
  return std::string{kHexDigits[b >> 4], kHexDigits[b & 0xF]};
}

std::string GroupDigitsText(const std::string& text, int n) {
  if (n <= 0) return text;
  std::string result = text;
  auto length = static_cast<std::ptrdiff_t>(text.size());
  // Works from the right, so the insert positions further left stay valid; the strict comparison
  // keeps a blank from the front: 123456 by 3 gives 123 456.
  while (length > n) {
    length -= n;
    result.insert(static_cast<std::size_t>(length), 1, ' ');
  }
  return result;
}

std::string PadLeftText(const std::string& text, char ch, int width) {
  // Text that is too long is never cut. The width is tested before the cast, which would turn a
  // negative one into a huge size.
  if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ch) + text;
}

std::string RepeatChar(char ch, int count) {
  return std::string(static_cast<std::size_t>(std::clamp(count, 0, 255)), ch);
}

std::string RemoveBlanks(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text)
    if (c != ' ') result += c;
  return result;
}

std::string FillPlaceholder(const std::string& pattern, const std::string& arg) {
  const auto at = pattern.find("%s");
  // A pattern without %s comes back unchanged and arg is dropped; a pattern with two is filled by
  // two calls, from left to right.
  if (at == std::string::npos) return pattern;
  std::string result = pattern;
  result.replace(at, 2, arg);
  return result;
}
