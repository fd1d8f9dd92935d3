// Number texts: the readers, the formatters and the text utilities.
#include "controls/numtext.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/gettext.h"

namespace {

// One row for any reader that returns a 32-bit number; an empty value means that the reader must
// throw instead of returning something.
struct ReadCase {
  const char* text;
  std::optional<int32_t> value;  // nullopt: EConvertError
};

// Takes the reader as a function pointer, so TextToInteger and the three Parse functions share one
// check. TextToInteger64 returns a wider type and does not fit, which is why its test calls it
// directly.
void ExpectReads(int32_t (*reader)(const std::string&), const ReadCase& c) {
  // The quotes keep empty texts and leading or trailing blanks visible in a failure report.
  SCOPED_TRACE(std::string("text \"") + c.text + "\"");
  if (c.value) {
    EXPECT_EQ(reader(c.text), *c.value);
  } else {
    EXPECT_THROW(reader(c.text), EConvertError);
  }
}

// Leading blanks are skipped, but a trailing blank or a tab is an error, and a sign must stand
// before the prefix. Hexadecimal is limited by value and not by length: "$000000001" has nine
// digits and reads as 1, while "$100000000" needs a 33rd bit and throws.
TEST(TextToInteger, ReadsDecimalAndHexadecimal) {
  const ReadCase cases[] = {
      {"  42", 42},
      {"42 ", std::nullopt},
      {"+7", 7},
      {"$FFFFFFFF", -1},
      {"$100000000", std::nullopt},
      {"$000000001", 1},
      {"0x1f", 31},
      {"X1F", 31},
      {"-$10", -16},
      {"$-10", std::nullopt},
      {"-$80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"007", 7},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12 34", std::nullopt},
      {"\t5", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& c : cases) ExpectReads(TextToInteger, c);
}

// Hexadecimal covers all 64 bits, so sixteen F digits give -1 and a seventeenth digit that is not
// a leading zero throws. Decimal stops at the signed limits, one step further on the negative
// side.
TEST(TextToInteger64, ReadsTheWholeSignedRange) {
  EXPECT_EQ(TextToInteger64("4294967295"), 4294967295LL);
  EXPECT_EQ(TextToInteger64("1099511627776"), 1099511627776LL);
  EXPECT_EQ(TextToInteger64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(TextToInteger64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_THROW(TextToInteger64("9223372036854775808"), EConvertError);
  EXPECT_THROW(TextToInteger64("$10000000000000000"), EConvertError);
}

// Unlike TextToInteger, this reader takes an empty text as 0, drops blanks inside the number and
// refuses a plus sign. A lone minus is still an error.
TEST(ParseHexText, ReadsWithMinusPrefixAndBlanks) {
  const ReadCase cases[] = {
      {"", 0}, {"ff", 255}, {"$ff", 255}, {"1 0", 16}, {"-10", -16}, {"-$10", -16},
      {"FFFFFFFF", -1}, {"+1", std::nullopt}, {"-", std::nullopt}, {"12G", std::nullopt},
      {"$-10", std::nullopt}, {"123456789", std::nullopt},
  };
  for (const auto& c : cases) ExpectReads(ParseHexText, c);
}

// A lone minus gives 0 here, although ParseHexText rejects it. Overflow is not an error either:
// 40000000000 in octal is 4 * 8^10 = 2^32, whose low 32 bits are 0.
TEST(ParseOctalText, ReadsAndWraps) {
  const ReadCase cases[] = {
      {"%17", 15}, {"-%7", -7}, {"%", 0}, {"-", 0}, {"", 0}, {"1 7", 15},
      {"40000000000", 0},  // eleven digits wrap in 32 bits
      {"37777777777", -1}, {"18", std::nullopt}, {"%-1", std::nullopt},
  };
  for (const auto& c : cases) ExpectReads(ParseOctalText, c);
}

// Only the reader's own prefix is accepted, after an optional minus: "-!11" is -3, while "$1"
// throws.
TEST(ParseBinaryText, ReadsAndRejects) {
  const ReadCase cases[] = {
      {"!1010", 10}, {"1 1 1", 7}, {"-!11", -3}, {"!", 0}, {"102", std::nullopt}, {"$1", std::nullopt},
  };
  for (const auto& c : cases) ExpectReads(ParseBinaryText, c);
}

// The messages name the text as the reader saw it (prefix added, blanks gone).
TEST(ReaderMessages, NameTheRejectedText) {
  // The expected messages are the untranslated ones, so the test must not depend on the language
  // set before it.
  UseLanguage("C");
  // The hex reader puts "$" before a text that lacks it, while the octal and binary readers name
  // the bare digits. The minus is already gone, so "-" leaves an empty name and "-%1 9" is
  // reported as "19".
  const struct {
    int32_t (*reader)(const std::string&);
    const char* text;
    const char* message;
  } cases[] = {
      {ParseHexText, "+1", "$+1 is no valid hex value"},
      {ParseHexText, "-", " is no valid hex value"},
      {ParseHexText, "12 G", "$12G is no valid hex value"},
      {ParseOctalText, "18", "18 is no valid octal value"},
      {ParseOctalText, "-%1 9", "19 is no valid octal value"},
      {ParseBinaryText, "102", "102 is no valid binary value"},
  };
  for (const auto& c : cases) {
    try {
      c.reader(c.text);
      // Records a failure without leaving the loop, so the remaining readers are still checked.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ReaderMessages, AreTranslated) {
  UseLanguage("de");
  // Returns an empty string when the reader does not throw, which then fails the comparison with
  // the expected message.
  const auto messageOf = [](int32_t (*reader)(const std::string&), const char* text) {
    try {
      reader(text);
    } catch (const EConvertError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(messageOf(ParseHexText, "12G"), "$12G ist kein g\xC3\xBCltiger Hex-Wert");
  EXPECT_EQ(messageOf(ParseOctalText, "9"), "9 ist kein g\xC3\xBCltiger Oktal-Wert");
  EXPECT_EQ(messageOf(ParseBinaryText, "2"), "2 ist kein g\xC3\xBCltiger Bin\xC3\xA4r-Wert");
  // Later tests in the same process would otherwise see German messages. The checks above are
  // EXPECT and not ASSERT, so a failed one does not skip this line.
  UseLanguage("C");
}

// The values are unsigned, so -1 has to be cast and shows as all 32 bits set. Padding goes up to
// 32 digits; a request for 40 is expected to pad nothing and leave "FF".
TEST(Formatters, PadGroupAndShowUnsigned) {
  const struct {
    std::string (*format)(uint32_t, int, int);
    uint32_t value;
    int digits;
    int group;
    std::string text;
  } cases[] = {
      {FormatHexText, 255, 8, 0, "000000FF"},
      {FormatHexText, static_cast<uint32_t>(-1), 0, 0, "FFFFFFFF"},
      {FormatHexText, 305419896, 8, 4, "1234 5678"},
      {FormatHexText, 255, 40, 0, "FF"},
      {FormatHexText, 255, 32, 0, std::string(30, '0') + "FF"},
      {FormatHexText, 0, 0, 0, "0"},
      {FormatHexText, 63, 8, 4, "0000 003F"},
      {FormatDecimalText, static_cast<uint32_t>(-1), 0, 0, "4294967295"},
      {FormatDecimalText, 7, 3, 0, "007"},
      {FormatDecimalText, 1234567, 0, 3, "1 234 567"},
      {FormatOctalText, 0, 0, 0, "0"},
      {FormatOctalText, 8, 0, 0, "10"},
      {FormatOctalText, static_cast<uint32_t>(-1), 0, 0, "37777777777"},
      {FormatBinaryText, 5, 8, 4, "0000 0101"},
      {FormatBinaryText, 0, 0, 0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format(c.value, c.digits, c.group), c.text) << c.value;
}

// The sign counts towards the width: -5 in 4 places is "-005", with two zeros. INT64_MIN is
// checked because its magnitude does not fit in int64_t, so plain negation would overflow.
TEST(ZeroPadDecimal, PadsAndPlacesTheSign) {
  EXPECT_EQ(ZeroPadDecimal(-5, 4), "-005");
  EXPECT_EQ(ZeroPadDecimal(12345, 3), "12345");
  EXPECT_EQ(ZeroPadDecimal(0, 0), "0");
  EXPECT_EQ(ZeroPadDecimal(INT64_MIN, 0), "-9223372036854775808");
}

TEST(TextUtilities, GroupPadRepeatAndRemoveBlanks) {
  // Groups are counted from the right, so the short group comes first.
  EXPECT_EQ(GroupDigitsText("12345678", 3), "12 345 678");
  EXPECT_EQ(GroupDigitsText("0000003F", 4), "0000 003F");
  EXPECT_EQ(GroupDigitsText("-123", 3), "- 123");  // the sign counts as a character
  EXPECT_EQ(GroupDigitsText("123", 3), "123");
  EXPECT_EQ(GroupDigitsText("123", 0), "123");
  EXPECT_EQ(GroupDigitsText("", 2), "");
  EXPECT_EQ(PadLeftText("7", '0', 3), "007");
  EXPECT_EQ(PadLeftText("1234", '0', 3), "1234");
  // The length is capped at 255, and a negative count gives an empty text instead of an error.
  EXPECT_EQ(RepeatChar('0', 300).size(), 255u);
  EXPECT_EQ(RepeatChar('0', 3), "000");
  EXPECT_EQ(RepeatChar('0', -1), "");
  // Only the space character is removed; the tab stays, and a reader that relies on this will
  // still reject it.
  EXPECT_EQ(RemoveBlanks(" 1 2\t3 "), "12\t3");
  EXPECT_EQ(HexByteText(0x0A), "0A");
  EXPECT_EQ(HexByteText(0xFF), "FF");
}

}  // namespace
