// Integers to text and back in the four number modes: decimal, hexadecimal,
// octal and binary. Pure functions without Qt; the only outside call is the
// catalogue look-up ("units" domain) for the readers' error messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

enum TNumMode { nmDecimal, nmHex, nmOctal, nmBin };

// Mode attributes: prefix none/"$"/"%"/"!", bits per digit (0 for decimal,
// which has no whole number of bits) and digits per byte.
char NumModePrefix(TNumMode mode);  // '\0' for nmDecimal
int NumModeBitsPerDigit(TNumMode mode);
int NumModeDigitsPerByte(TNumMode mode);

// A text that is not a number of the kind the reader expects.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The standard integer reading: leading blanks, one sign, then decimal digits
// or hexadecimal digits after "$", "x", "X", "0x" or "0X" (at most 8 significant
// digits, read as a 32-bit pattern). Nothing may follow the digits.
int32_t TextToInteger(const std::string& text);

// TextToInteger widened to 64 bits: decimal in the signed 64-bit range, at most
// 16 significant hexadecimal digits. Used where a 64-bit value has to read back.
int64_t TextToInteger64(const std::string& text);

// Hexadecimal reading with an optional leading "-", an optional "$" and blanks
// anywhere; an empty text is 0. Errors carry "%s is no valid hex value".
int32_t ParseHexText(const std::string& text);
// Octal / binary reading with an optional "-" and "%" / "!"; digits wrap in
// 32 bits without an overflow test; an empty text is 0.
int32_t ParseOctalText(const std::string& text);
int32_t ParseBinaryText(const std::string& text);

// Formatters: the value as an unsigned 32-bit pattern, zero-padded to digits
// and grouped by group (0 = no grouping). No prefix is added.
std::string FormatHexText(uint32_t value, int digits, int group);  // digits > 32: no padding
std::string FormatDecimalText(uint32_t value, int digits, int group);
std::string FormatOctalText(uint32_t value, int digits, int group);
std::string FormatBinaryText(uint32_t value, int digits, int group);

// Decimal digits padded with "0" to width; a negative value is padded to
// width - 1 and gets "-" in front ("-005" for -5 and 4).
std::string ZeroPadDecimal(int64_t value, int width);
// Two uppercase hexadecimal digits ("0A").
std::string HexByteText(uint8_t b);

// A blank between groups of n characters counted from the right end
// ("12345678", 3 -> "12 345 678"); n <= 0 leaves the text as it is.
std::string GroupDigitsText(const std::string& text, int n);
std::string PadLeftText(const std::string& text, char ch, int width);
// count copies of ch, at most 255.
std::string RepeatChar(char ch, int count);
// Deletes every blank (character 32); tabs stay.
std::string RemoveBlanks(const std::string& text);

// Replaces the first "%s" of pattern with arg (the catalogues' placeholder).
std::string FillPlaceholder(const std::string& pattern, const std::string& arg);
