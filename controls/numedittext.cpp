/*
 * Converts between a held number and its text in both directions without touching a widget.
 * ShowNumberText builds the text from PartText pieces, one for the whole value or one per byte,
 * and ReadNumberText splits at the underscores and joins the pieces again with the same base of
 * 256. ReadRangeText adds 32-bit results and a fallback for text that cannot be read.
 */
#include "controls/numedittext.h"

#include <algorithm>

#include "support/texthelpers.h"

namespace {

int EffectiveBits(uint16_t bits) {
  if (bits == 0) return 32;
  return std::min<int>(bits, 64);
}

// The text of one number (the whole value or one byte) with d digits.
std::string PartText(int64_t x, int d, const TNumberLayout& layout) {
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(x));
  std::string digits;
  switch (layout.NumMode) {
    case nmHex: digits = FormatHexText(low, d, layout.GroupDigits); break;
    case nmOctal: digits = FormatOctalText(low, d, layout.GroupDigits); break;
    case nmBin: digits = FormatBinaryText(low, d, layout.GroupDigits); break;
    case nmDecimal:
      // Padded decimal goes through the unsigned 32-bit value, so -1 with 10 digits shows
      // 4294967295; both decimal forms return before the prefix step.
      if (layout.Digits != 0) return FormatDecimalText(low, d, layout.GroupDigits);
      return std::to_string(x);
  }
  if (layout.Prefix) digits.insert(digits.begin(), NumModePrefix(layout.NumMode));
  return digits;
}

TNumMode ModeOfText(const std::string& text, TNumMode mode) {
  switch (text.front()) {
    case '$': return nmHex;
    case '%': return nmOctal;
    case '!': return nmBin;
    default: return mode;
  }
}

}  // namespace

std::string ShowNumberText(int64_t value, const TNumberLayout& layout) {
  const int bits = EffectiveBits(layout.Bits);
  int digits = layout.Digits;
  if (digits == 0 && layout.NumMode != nmDecimal) {
    const int perDigit = NumModeBitsPerDigit(layout.NumMode);
    // Rounds up so that the top bits get a digit too: 32 bits in octal need (32 + 2) / 3 = 11
    // digits.
    digits = (bits + perDigit - 1) / perDigit;
  }
  if (!layout.Bytes) return PartText(value, digits, layout);

  const int byteCount = (bits - 1) / 8 + 1;
  const int byteDigits = layout.Digits != 0 || layout.NumMode != nmDecimal
                             ? NumModeDigitsPerByte(layout.NumMode)
                             : 0;
  auto rest = static_cast<uint64_t>(value);
  std::string text;
  for (int i = 0; i < byteCount; ++i) {
    if (!text.empty()) text.insert(text.begin(), '_');
    // The lowest byte is taken first, so each next part goes in front: 16 bits of 0x1234 give $34,
    // then $12_$34.
    text.insert(0, PartText(static_cast<int64_t>(rest & 0xFF), byteDigits, layout));
    rest >>= 8;
  }
  return text;
}

TNumberReading ReadNumberText(const std::string& input, TNumMode mode) {
  TNumberReading reading;
  if (input.empty()) return reading;
  const TNumMode textMode = ModeOfText(input, mode);
  std::string rest = input;
  uint64_t value = 0;
  while (!rest.empty()) {
    const std::string part = CutToken(rest, '_');
    uint64_t number = 0;
    try {
      switch (textMode) {
        // The unsigned cast keeps a negative part from filling the upper 32 bits: -1 in
        // hexadecimal counts as 4294967295.
        case nmHex: number = static_cast<uint32_t>(ParseHexText(part)); break;
        case nmOctal: number = static_cast<uint32_t>(ParseOctalText(part)); break;
        case nmBin: number = static_cast<uint32_t>(ParseBinaryText(part)); break;
        // The decimal reading allows no blanks between digits, so the group blanks go first; the
        // other three readers drop them themselves.
        case nmDecimal: number = static_cast<uint64_t>(TextToInteger64(RemoveBlanks(part))); break;
      }
    } catch (const EConvertError&) {
      ++reading.BadParts;
      number = 0;
    }
    value = value * 256 + number;
  }
  reading.Value = static_cast<int64_t>(value);
  return reading;
}

TRangeReading ReadRangeText(const std::string& text, const TNumberLayout& layout, int32_t fallback) {
  const bool plainDecimal = layout.NumMode == nmDecimal && layout.Digits == 0 &&
                            layout.GroupDigits == 0 && !layout.Bytes;
  if (plainDecimal) {
    try {
      return {TextToInteger(text), false};
    } catch (const EConvertError&) {
      return {fallback, true};
    }
  }
  // ReadNumberText gives 0 with no bad part for an empty text, so the empty case has to be caught
  // here to count as failed.
  if (text.empty()) return {fallback, true};
  const TNumberReading reading = ReadNumberText(text, layout.NumMode);
  if (reading.BadParts > 0) return {fallback, true};
  // Makes padded decimal read back: 4294967295, shown for -1, becomes -1 again.
  return {static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(reading.Value))), false};
}

bool AcceptsNumberKey(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // Compared as unsigned, because a char above 127 may be negative and would pass as a control
  // character.
  if (c < 32) return true;
  if (ch >= '0' && ch <= '9') return true;
  if ((ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f')) return true;
  switch (ch) {
    case '!': case '$': case '%': case '+': case '-': return true;
    default: return false;
  }
}

int32_t ClampValueToRange(int32_t x, int32_t minValue, int32_t maxValue) {
  if (minValue == maxValue) return x;
  if (x < minValue) return minValue;
  if (x > maxValue) return maxValue;
  return x;
}

std::string RangeErrorMessage(int32_t minValue, int32_t maxValue, TNumMode mode) {
  std::string range;
  const auto lo = static_cast<uint32_t>(minValue);
  const auto hi = static_cast<uint32_t>(maxValue);
  switch (mode) {
    case nmDecimal: range = std::to_string(minValue) + " .. " + std::to_string(maxValue); break;
    // One digit as the minimum means no padding; a negative limit shows its 32-bit pattern, -1 as
    // $FFFFFFFF.
    case nmHex: range = "$" + FormatHexText(lo, 1, 0) + " , $" + FormatHexText(hi, 1, 0); break;
    case nmOctal: range = "%" + FormatOctalText(lo, 1, 0) + " , %" + FormatOctalText(hi, 1, 0); break;
    case nmBin: range = "!" + FormatBinaryText(lo, 1, 0) + " , !" + FormatBinaryText(hi, 1, 0); break;
  }
  return "Fehler:\rzul\xC3\xA4ssiger Bereich: (" + range + ")";
}

std::string PositionText(int32_t position, bool hex, uint16_t digits) {
  if (!hex) return std::to_string(position);
  return "$" + FormatHexText(static_cast<uint32_t>(position), digits, 0);
}
