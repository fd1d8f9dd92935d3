// The text rules of the number edit, the range edit and the up-down control,
// kept apart from the widgets so that they are tested (and fuzzed) without a
// screen: how a held value is shown, how a typed text is read back, which keys
// may be typed, and the range error's message.
#pragma once

#include <cstdint>
#include <string>

#include "controls/numtext.h"

// The display settings of a number edit.
struct TNumberLayout {
  TNumMode NumMode = nmDecimal;
  uint16_t Bits = 32;         // width of the number; 0 is taken as 32
  uint16_t Digits = 0;        // minimum digits; 0 = as many as Bits need
  bool Prefix = true;         // "$", "%" or "!" in front
  bool Bytes = false;         // byte by byte, parts joined by "_"
  uint16_t GroupDigits = 0;   // blank between groups of this many digits
};

// The text of a held value. Hexadecimal, octal, binary and padded decimal
// texts show the low 32 bits; plain decimal (Digits 0) shows the whole value.
// Byte by byte, the most significant byte comes first ("$12_$34_$56_$78");
// a negative value shows its two's-complement bytes. Bits above 64 count as 64.
std::string ShowNumberText(int64_t value, const TNumberLayout& layout);

// The result of reading a number edit's text: the value and how many of its
// parts were unreadable (each counts as 0 and deserves one beep).
struct TNumberReading {
  int64_t Value = 0;
  int BadParts = 0;
};

// Reads a text back: "$", "%" or "!" in front choose the mode, otherwise
// mode; "_" separates byte parts (value = value * 256 + part, wrapping).
// Hexadecimal, octal and binary parts are unsigned 32-bit; decimal parts are
// read in the signed 64-bit range, so that every text ShowNumberText makes
// reads back.
TNumberReading ReadNumberText(const std::string& text, TNumMode mode);

// The result of reading a range edit's text.
struct TRangeReading {
  int32_t Value = 0;
  bool Failed = false;  // unreadable: Value is then the fallback
};

// A range edit's reading. Plain decimal (no digits, grouping or bytes) is the
// standard integer reading; every other layout is read with the number edit's
// rules so that the field's own text reads back, the low 32 bits taken as
// signed. An unreadable text gives fallback (the lower limit).
TRangeReading ReadRangeText(const std::string& text, const TNumberLayout& layout, int32_t fallback);

// Control characters (editing keys, clipboard shortcuts), "!$%+-", the decimal
// and the hexadecimal digits; nothing else, in every mode.
bool AcceptsNumberKey(char ch);

// x kept within [minValue, maxValue]; equal limits mean no limit.
int32_t ClampValueToRange(int32_t x, int32_t minValue, int32_t maxValue);

// "Fehler:" CR "zulässiger Bereich: (" range ")": German in every language.
std::string RangeErrorMessage(int32_t minValue, int32_t maxValue, TNumMode mode);

// The up-down control's text of a position: plain signed decimal, or "$" and
// digits uppercase hexadecimal digits.
std::string PositionText(int32_t position, bool hex, uint16_t digits);
