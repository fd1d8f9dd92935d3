/*
 * Table-driven checks of the DOS name rules, the number texts and the CP437 conversions. Most
 * tests run a table of inputs and wanted texts through one function and print the failing input
 * beside a mismatch. They share no state and touch no file, so they can run in any order.
 */
#include "dos/dostext.h"

#include <gtest/gtest.h>

#include "dos/argname.h"
#include "dos/cp437.h"

namespace {

// One row for the functions that map a text to another; `arg` is the extension and stays empty
// where the function takes none.
struct TextCase {
  const char* in;
  const char* arg;
  const char* want;
};

TEST(DosText, UpperCaseCp437) {
  // A literal is split after a hex escape when the next letter is itself a hex digit: "\xE1e"
  // would be read as the single escape 0xE1E, not as sharp s and "e".
  const TextCase cases[] = {
      {"stra\xE1" "e.mbr", "", "STRASSE.MBR"},
      {"\x81" "bung", "", "\x9A" "BUNG"},
      {"\x84\x94\x82", "", "\x8E\x99\x82"},  // a- and o-umlaut change, e-acute (0x82) stays
      {"a~\x7F{z", "", "A~\x7F{Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::UpperCaseCp437(c.in), c.want) << c.in;
  // Sharp s doubles: the text is cut at 255 characters.
  EXPECT_EQ(dos::UpperCaseCp437(std::string(200, '\xE1')), std::string(255, 'S'));
}

TEST(DosText, ComposeDosFileName) {
  const TextCase cases[] = {
      {"disk1", "mbr", "DISK1.MBR"},
      {"disk1.bak", "mbr", "DISK1.BAK"},
      {"disk1.", "mbr", "DISK1."},
      {"x", "", "X"},
      {"x", ".bin", "X.BIN"},
      // Linux paths: only the last component follows the rules; folders stay as typed.
      {"/tmp/backups/disk1", "mbr", "/tmp/backups/DISK1.MBR"},
      {"./disk", "BIN", "./DISK.BIN"},
      {"my.dir/disk", "mbr", "my.dir/DISK.MBR"},
      {"Back/stra\xE1" "e", "mbr", "Back/STRASSE.MBR"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::ComposeDosFileName(c.in, c.arg), c.want) << c.in;
  // A long path is never cut: a cut name would be another file.
  const std::string longName = std::string(300, 'a');
  // 300 letters, the added dot and the three letters of the extension make 304.
  EXPECT_EQ(dos::ComposeDosFileName(longName, "mbr").size(), 304u);
}

TEST(DosText, ChangeExtension) {
  const TextCase cases[] = {
      {"MIRKDALE", "BIN", "MIRKDALE.BIN"}, {"DISK1.BIN", "TXT", "DISK1.TXT"}, {"a.b.c", "TXT", "A.TXT"},
      {"x.y", "", "X"},                    {"x", ".TXT", "X.TXT"},            {"../scan", "TXT", "../SCAN.TXT"},
      {"my.dir/a.b", "TXT", "my.dir/A.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::ChangeExtension(c.in, c.arg), c.want) << c.in;
}

// Width 6 pads 5 to six characters, while width 3 leaves all seven digits of 1234567. The digits
// of -123456 fill their groups exactly, the case where a blank could slip in after the sign.
TEST(DosText, IntToText) {
  const struct {
    int32_t value;
    int16_t width;
    const char* want;
  } cases[] = {
      {5, 6, "     5"},          {42, 1, "42"},       {999, -1, "999"},           {1000, -1, "1 000"},
      {1234567, -1, "1 234 567"}, {-5, 0, "-5"},       {1234567, 3, "1234567"},    {-123456, -1, "-123 456"},
      {-1234, -1, "-1 234"},      {INT32_MIN, 0, "-2147483648"}, {0, -1, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::IntToText(c.value, c.width), c.want) << c.value << "/" << c.width;
}

// The grouping of the report's sector counts, which may pass 32 bits.
TEST(DosText, GroupedNumber) {
  const struct {
    uint64_t value;
    const char* want;
  } cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1 000"}, {204624, "204 624"}, {1234567, "1 234 567"},
      {UINT64_MAX, "18 446 744 073 709 551 615"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::GroupedNumber(c.value), c.want) << c.value;
}

TEST(Cp437, ScreenNeverGetsControlCodes) {
  // ESC, BEL, CR, LF and DEL from a boot sector become PC glyphs.
  EXPECT_EQ(dos::Cp437ToScreen("\x1B[2J\x07\r\n\x7F"), "\u2190[2J\u2022\u266A\u25D9\u2302");
  EXPECT_EQ(dos::Cp437ToScreen("\x8E\xE1\xDB"), "\u00C4\u00DF\u2588");
  // The bytes C2 9B are the UTF-8 form of the control code U+009B, and a lone FF is not UTF-8:
  // both become U+FFFD.
  EXPECT_EQ(dos::Utf8ToScreen("a\x1B" "b\xC2\x9B" "c\xFF" "\u00FC"), "a\u2190b\uFFFDc\uFFFD\u00FC");
}

TEST(Cp437, ArgumentsRoundTrip) {
  EXPECT_EQ(dos::Utf8ToCp437("stra\u00DFe \u00FCbung"), "stra\xE1" "e \x81" "bung");
  EXPECT_FALSE(dos::Utf8ToCp437("\u65E5").has_value());
  EXPECT_EQ(dos::Cp437ToUtf8("\x9A" "BUNG"), "\u00DC" "BUNG");
}

TEST(ArgName, RulesOnCp437AndOtherCharactersPassThrough) {
  const auto compose = [](std::string_view n) { return dos::ComposeDosFileName(n, "mbr"); };
  const auto change = [](std::string_view n) { return dos::ChangeExtension(n, "TXT"); };
  EXPECT_EQ(dos::ApplyNameRule("stra\u00DFe", compose), "STRASSE.MBR");
  EXPECT_EQ(dos::ApplyNameRule("\u00FCbung/\u00FCbung", compose), "\u00FCbung/\u00DCBUNG.MBR");
  // The first character has no CP437 byte, so it must come through untouched while the letters
  // after it are still upper-cased.
  EXPECT_EQ(dos::ApplyNameRule("\u65E5\u00E4b", compose), "\u65E5\u00C4B.MBR");
  EXPECT_EQ(dos::ApplyNameRule("\u65E5.x\u6708", change), "\u65E5.TXT");
  EXPECT_EQ(dos::ApplyNameRule("a\xFF" "b", compose), "A\xFF" "B.MBR");  // not UTF-8: kept byte for byte
}

}  // namespace
