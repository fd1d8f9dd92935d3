#include "numtext.h"

#include <algorithm>

#include "gettext.h"

namespace {

constexpr const char* kUnitsDomain = "units";

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The integer reading shared by the 32- and the 64-bit form. bits is 32 or 64.
// Returns false for anything that is not a whole number of that width.
bool ReadInteger(const std::string& text, int bits, int64_t& result) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return false;  // no digit at all

  if (hex) {
    // Hexadecimal digits form a bit pattern of the width; leading zeros do not
    // count towards the limit of bits / 4 significant digits.
    uint64_t pattern = 0;
    int significant = 0;
    for (; i < n; ++i) {
      const int d = HexDigitValue(text[i]);
      if (d < 0) return false;
      if (significant > 0 || d != 0) ++significant;
      if (significant > bits / 4) return false;
      pattern = (pattern << 4) | static_cast<uint64_t>(d);
    }
    if (negative) pattern = ~pattern + 1;  // the sign negates the pattern
    if (bits == 32)
      result = static_cast<int32_t>(static_cast<uint32_t>(pattern));
    else
      result = static_cast<int64_t>(pattern);
    return true;
  }

  // Decimal: the magnitude may reach 2^(bits-1) for a negative number only.
  const uint64_t limit = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<uint64_t>(c - '0');
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  result = negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
  return true;
}

[[noreturn]] void RaiseNotInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

// The shared steps of the octal and binary readers: "-", prefix, blanks, then
// digits below radix accumulated in wrapping 32-bit arithmetic.
int32_t ParseRadixText(const std::string& input, char prefix, uint32_t radix,
                       const char* message) {
  if (input.empty()) return 0;
  std::string text = input;
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  if (!text.empty() && text[0] == prefix) text.erase(0, 1);
  text = RemoveBlanks(text);
  uint32_t value = 0;
  for (const char c : text) {
    const auto d = static_cast<uint32_t>(c - '0');
    if (c < '0' || d >= radix) throw EConvertError(FillPlaceholder(DGetText(kUnitsDomain, message), text));
    value = value * radix + d;
  }
  if (negative) value = ~value + 1;
  return static_cast<int32_t>(value);
}

// Digits of value in a power-of-two radix, split off from the low end.
std::string PowerOfTwoDigits(uint32_t value, int bitsPerDigit) {
  const uint32_t mask = (1u << bitsPerDigit) - 1;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (value & mask)));
    value >>= bitsPerDigit;
  } while (value != 0);
  return digits;
}

}  // namespace

int NumModeRadix(TNumMode mode) {
  switch (mode) {
    case nmHex: return 16;
    case nmOctal: return 8;
    case nmBin: return 2;
    case nmDecimal: break;
  }
  return 10;
}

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
  int64_t value = 0;
  if (!ReadInteger(text, 32, value)) RaiseNotInteger(text);
  return static_cast<int32_t>(value);
}

int64_t TextToInteger64(const std::string& text) {
  int64_t value = 0;
  if (!ReadInteger(text, 64, value)) RaiseNotInteger(text);
  return value;
}

int32_t ParseHexText(const std::string& input) {
  if (input.empty()) return 0;
  std::string text = input;
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  if (!text.empty() && text[0] != '$') text.insert(text.begin(), '$');
  text = RemoveBlanks(text);
  int64_t value = 0;
  if (!ReadInteger(text, 32, value))
    throw EConvertError(FillPlaceholder(DGetText(kUnitsDomain, "%s is no valid hex value"), text));
  auto pattern = static_cast<uint32_t>(value);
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
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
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
  return "-" + PadLeftText(text, '0', width - 1);
}

std::string HexByteText(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 0xF]};
}

std::string GroupDigitsText(const std::string& text, int n) {
  if (n <= 0) return text;
  std::string result = text;
  auto length = static_cast<std::ptrdiff_t>(text.size());
  while (length > n) {
    length -= n;
    result.insert(static_cast<std::size_t>(length), 1, ' ');
  }
  return result;
}

std::string PadLeftText(const std::string& text, char ch, int width) {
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
  if (at == std::string::npos) return pattern;
  std::string result = pattern;
  result.replace(at, 2, arg);
  return result;
}
