// The number edit's text rules: showing, reading back, keys, range and messages.
#include "controls/numedittext.h"

#include <gtest/gtest.h>

namespace {

// The defaults give a 32-bit layout with prefix and without byte parts or groups, so a case names
// only what differs. The arguments are positional: a case that wants groups of 3 must also spell
// out bits, digits, prefix and bytes.
TNumberLayout Layout(TNumMode mode, uint16_t bits = 32, uint16_t digits = 0, bool prefix = true,
                     bool bytes = false, uint16_t group = 0) {
  TNumberLayout l;
  l.NumMode = mode;
  l.Bits = bits;
  l.Digits = digits;
  l.Prefix = prefix;
  l.Bytes = bytes;
  l.GroupDigits = group;
  return l;
}

// Each case shows a value and, where the field's own text is read back, the
// value that reading gives.
TEST(ShowNumberText, ShowsAndReadsBack) {
  // In decimal mode the digit count changes more than padding. With 0 digits, -5 keeps its minus
  // and 1099511627776 stays whole and ungrouped even with groups of 3; with 6 digits, -1 appears
  // as the unsigned 32-bit 4 294 967 295.
  const struct {
    TNumberLayout layout;
    int64_t value;
    const char* text;
    // Differs from value where the text holds less than the value did: 305419896 is $12345678, its
    // low 16 bits show as "$56_$78", and that reads back as $5678 = 22136.
    int64_t readBack;
  } cases[] = {
      {Layout(nmHex), 63, "$0000003F", 63},
      {Layout(nmHex), 4294967295LL, "$FFFFFFFF", 4294967295LL},
      {Layout(nmHex), -1, "$FFFFFFFF", 4294967295LL},
      {Layout(nmHex, 32, 0, false), 255, "000000FF", 255},
      {Layout(nmDecimal), -5, "-5", -5},
      {Layout(nmDecimal), 1099511627776LL, "1099511627776", 1099511627776LL},
      {Layout(nmDecimal, 32, 0, true, false, 3), 1099511627776LL, "1099511627776", 1099511627776LL},
      {Layout(nmDecimal, 32, 6, true, false, 3), 1234, "001 234", 1234},
      {Layout(nmDecimal, 32, 6, true, false, 3), -1, "4 294 967 295", 4294967295LL},
      {Layout(nmOctal), 8, "%00000000010", 8},
      {Layout(nmBin, 8), 5, "!00000101", 5},
      {Layout(nmBin, 0), 1, "!00000000000000000000000000000001", 1},  // Bits 0 is 32
      {Layout(nmHex, 16, 0, true, true), 305419896, "$56_$78", 22136},
      {Layout(nmHex, 32, 0, true, true), 305419896, "$12_$34_$56_$78", 305419896},
      {Layout(nmDecimal, 16, 0, true, true), 258, "1_2", 258},
      {Layout(nmDecimal, 16, 3, true, true), 0x12FF, "018_255", 0x12FF},
      {Layout(nmHex, 64, 0, true, true), 0x0102030405060708LL, "$01_$02_$03_$04_$05_$06_$07_$08",
       0x0102030405060708LL},
      {Layout(nmHex, 16, 0, true, true), -2, "$FF_$FE", 0xFFFE},  // two's-complement bytes
      {Layout(nmHex, 200, 0, true, true), 1, "$00_$00_$00_$00_$00_$00_$00_$01", 1},  // above 64: 64
      {Layout(nmHex, 32, 8, true, false, 4), 63, "$0000 003F", 63},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShowNumberText(c.value, c.layout), c.text);
    // The reader gets the mode but not the rest of the layout, so blanks, prefix and "_" must be
    // understood from the text alone: "1_2" is 1 * 256 + 2 = 258.
    const TNumberReading r = ReadNumberText(c.text, c.layout.NumMode);
    EXPECT_EQ(r.Value, c.readBack);
    EXPECT_EQ(r.BadParts, 0);
  }
}

TEST(ReadNumberText, PrefixChoosesModeAndBadPartsCountAsZero) {
  // A prefix in the text beats the mode, so "$10" in decimal mode gives 16. In the last row each
  // signed part becomes an unsigned 32-bit number before the parts are joined, so the first one is
  // multiplied by 256 without being cut to a byte.
  const struct {
    const char* text;
    TNumMode mode;
    int64_t value;
    int badParts;
  } cases[] = {
      {"", nmHex, 0, 0},
      {"FF", nmHex, 255, 0},
      {"$10", nmDecimal, 16, 0},
      {"%17", nmDecimal, 15, 0},
      {"!101", nmHex, 5, 0},
      {"12AB", nmDecimal, 0, 1},
      {"1_2_", nmDecimal, 258, 0},     // a "_" at the end adds no part
      {"_2", nmDecimal, 2, 1},         // an empty decimal part is unreadable
      {"$1_x_3", nmHex, 0x010003, 1},  // each bad part counts 0
      {"-1", nmDecimal, -1, 0},
      {"$1_$-1", nmHex, 256, 1},
      {"-$1_-2", nmHex, static_cast<int64_t>(0xFFFFFFFFull * 256 + 0xFFFFFFFEull), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TNumberReading r = ReadNumberText(c.text, c.mode);
    EXPECT_EQ(r.Value, c.value);
    EXPECT_EQ(r.BadParts, c.badParts);
  }
}

// Results are signed 32-bit here: 4294967291 - 4294967296 = -5. An empty text fails even in hex
// mode, where ReadNumberText gives 0 with no bad part.
TEST(ReadRangeText, PlainDecimalIsTheStandardReadingOtherLayoutsReadBack) {
  const struct {
    const char* text;
    TNumberLayout layout;
    int32_t value;
    bool failed;
  } cases[] = {
      {" 12", Layout(nmDecimal), 12, false},
      {"1 2", Layout(nmDecimal), 7, true},   // blanks are not removed in plain decimal
      {"abc", Layout(nmDecimal), 7, true},
      {"", Layout(nmDecimal), 7, true},
      {"$1F", Layout(nmDecimal), 31, false},
      {"1_2", Layout(nmDecimal), 7, true},
      {"001 234", Layout(nmDecimal, 32, 6, true, false, 3), 1234, false},
      {"4294967291", Layout(nmDecimal, 32, 3), -5, false},  // the padded text of -5
      {"%00000000010", Layout(nmOctal), 8, false},
      {"0000001A", Layout(nmHex, 32, 0, false), 26, false},
      {"$FFFFFFFF", Layout(nmHex), -1, false},
      {"!102", Layout(nmBin), 7, true},
      {"", Layout(nmHex), 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The 7 is the fallback that a failed reading must return; no readable row has the value 7, so
    // the two outcomes cannot be confused.
    const TRangeReading r = ReadRangeText(c.text, c.layout, 7);
    EXPECT_EQ(r.Value, c.value);
    EXPECT_EQ(r.Failed, c.failed);
  }
}

TEST(AcceptsNumberKey, SameSetInEveryMode) {
  // Backspace and the control codes of Ctrl+C, Ctrl+V and Ctrl+X must pass, or editing and the
  // clipboard would stop working. Wrapping the literal in std::string keeps its terminating zero
  // out of the loop.
  for (const char c : std::string("!$%+-0123456789ABCDEFabcdef\b\x03\x16\x18"))
    EXPECT_TRUE(AcceptsNumberKey(c)) << int(c);
  // Blank and "_" are refused as keys although shown texts can contain them.
  for (const char c : std::string(" _xXgG.,#&\x7f\xc3"))
    EXPECT_FALSE(AcceptsNumberKey(c)) << int(c);
}

TEST(ClampValueToRange, EqualLimitsMeanNoLimit) {
  EXPECT_EQ(ClampValueToRange(150, 0, 100), 100);
  EXPECT_EQ(ClampValueToRange(-1, 0, 100), 0);
  EXPECT_EQ(ClampValueToRange(50, 0, 100), 50);
  // With both limits at 1 the value passes unchanged; an ordinary clamp would turn -77 into 1.
  EXPECT_EQ(ClampValueToRange(-77, 1, 1), -77);
  EXPECT_EQ(ClampValueToRange(INT32_MAX, 1, 1), INT32_MAX);
}

TEST(RangeErrorMessage, DependsOnTheMode) {
  // Only decimal mode joins the limits with " .. "; the others use " , " and prefixed, unpadded
  // numbers, such as $64 for 100.
  const std::string head = "Fehler:\rzul\xC3\xA4ssiger Bereich: (";
  EXPECT_EQ(RangeErrorMessage(0, 100, nmDecimal), head + "0 .. 100)");
  EXPECT_EQ(RangeErrorMessage(-5, 5, nmDecimal), head + "-5 .. 5)");
  EXPECT_EQ(RangeErrorMessage(0, 100, nmHex), head + "$0 , $64)");
  EXPECT_EQ(RangeErrorMessage(0, 8, nmOctal), head + "%0 , %10)");
  EXPECT_EQ(RangeErrorMessage(1, 5, nmBin), head + "!1 , !101)");
}

// The digit count pads hexadecimal only: 100000 with 8 digits gives "$000186A0" but stays "100000"
// in decimal. Negative positions show their 32-bit two's complement in hexadecimal and a minus in
// decimal.
TEST(PositionText, DecimalOrPaddedHexadecimal) {
  EXPECT_EQ(PositionText(63, true, 8), "$0000003F");
  EXPECT_EQ(PositionText(100000, true, 8), "$000186A0");
  EXPECT_EQ(PositionText(-1, true, 8), "$FFFFFFFF");
  EXPECT_EQ(PositionText(63, true, 0), "$3F");
  EXPECT_EQ(PositionText(100000, false, 8), "100000");
  EXPECT_EQ(PositionText(-7, false, 8), "-7");
}

}  // namespace
