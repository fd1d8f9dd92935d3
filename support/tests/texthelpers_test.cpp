/*
 * Checks the text helpers with tables of inputs and expected results. Several helpers change their
 * argument in place, so those tests copy the input first and compare both the returned value and
 * the text left over. The cases concentrate on the borders: empty input, a missing separator, dots
 * in folder names and the limits of 64-bit numbers.
 */
#include "support/texthelpers.h"

#include <gtest/gtest.h>

#include <limits>

// A newline does not count as a blank, and trailing blanks are kept.
TEST(TextHelpers, TrimLeadingBlanksRemovesOnlyBlanksAndTabs) {
  EXPECT_EQ(TrimLeadingBlanks(" \t x y "), "x y ");
  EXPECT_EQ(TrimLeadingBlanks("\nx"), "\nx");
  EXPECT_EQ(TrimLeadingBlanks(" \t"), "");
}

// Only a dot after the last slash starts an extension, so "/x.y/file" stays whole, while ".cfg" is
// all extension and leaves nothing.
TEST(TextHelpers, RemoveExtension) {
  const struct { const char* in; const char* out; } cases[] = {
      {"a.b.c", "a.b"}, {"/x.y/file", "/x.y/file"}, {"name.", "name"},
      {".cfg", ""}, {"plain", "plain"}, {"/opt/my.tool", "/opt/my"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveExtension(c.in), c.out) << c.in;
}

TEST(TextHelpers, ComposeFileName) {
  const struct { const char* folder; const char* name; const char* ext; const char* out; } cases[] = {
      {"/data", "orvane", "cfg", "/data/orvane.cfg"},
      {"/data/", "orvane", "cfg", "/data/orvane.cfg"},
      {"/data", "orvane", ".cfg", "/data/orvane.cfg"},
      {"/data", "a.b", "cfg", "/data/a.b"},
      {"/data", "/x", "cfg", "/x.cfg"},  // an absolute name ignores the folder
      {"", "orvane", "cfg", "orvane.cfg"},
      {"/data", "orvane", "", "/data/orvane"},
      {"/data", "my.tool", "ini", "/data/my.tool"},  // a dot anywhere: no extension
      {"/data", "a:b", "cfg", "/data/a:b.cfg"},       // ":" is an ordinary character here
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComposeFileName(c.folder, c.name, c.ext), c.out) << c.folder << " " << c.name;
}

TEST(TextHelpers, AppendPathDelimiter) {
  EXPECT_EQ(AppendPathDelimiter(""), "");
  EXPECT_EQ(AppendPathDelimiter("/a"), "/a/");
  EXPECT_EQ(AppendPathDelimiter("/a/"), "/a/");
}

TEST(TextHelpers, AbbreviationsAndOptionNames) {
  EXPECT_TRUE(IsAbbreviation("LA", "lang"));
  // The empty text abbreviates every keyword, which is why ":de" is accepted as an option below.
  EXPECT_TRUE(IsAbbreviation("", "lang"));
  EXPECT_TRUE(IsAbbreviation("Lang", "lang"));
  EXPECT_FALSE(IsAbbreviation("language", "lang"));
  EXPECT_FALSE(IsAbbreviation("lb", "lang"));

  // When the name does not match, the option must come back untouched, with its name and colon.
  const struct { const char* in; bool stripped; const char* out; } cases[] = {
      {"LANG:DE", true, "DE"}, {"l:en", true, "en"}, {":de", true, "de"},
      {"lang:a:b", true, "a:b"}, {"lang:", true, ""},
      {"language:de", false, "language:de"}, {"lang=de", false, "lang=de"}, {"lang", false, "lang"},
  };
  for (const auto& c : cases) {
    std::string option = c.in;
    EXPECT_EQ(StripOptionName(option, "lang"), c.stripped) << c.in;
    EXPECT_EQ(option, c.out) << c.in;
  }
}

// The default -7 is a value that no valid row yields, so it marks the failures. The rest of the
// text moves on even then: "12a b" fails and leaves "b".
TEST(TextHelpers, ReadInt64TokenReadsTheTypeNumberOfAListEntry) {
  const struct { const char* in; int64_t value; bool failed; const char* rest; } cases[] = {
      {"$0B - FAT 32 (<2TB)", 11, false, "- FAT 32 (<2TB)"},
      {"12", 12, false, ""},
      {"xyz", -7, true, ""},
      {"  0x1f rest", 31, false, "rest"},
      {"\t-$10 x", -16, false, "x"},
      {"+5", 5, false, ""},
      {"X1F", 31, false, ""},
      {"$FFFFFFFFFFFFFFFF", -1, false, ""},        // sixteen digits: the 64-bit pattern
      {"$0000FFFFFFFFFFFFFFFF", -1, false, ""},    // leading zeros are not significant
      {"$1FFFFFFFFFFFFFFFF", -7, true, ""},        // seventeen significant digits
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), false, ""},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), false, ""},
      {"9223372036854775808", -7, true, ""},
      {"", -7, true, ""}, {"-", -7, true, ""}, {"$", -7, true, ""}, {"0x", -7, true, ""},
      {"12a b", -7, true, "b"}, {"1 2", 1, false, "2"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    bool failed = false;
    EXPECT_EQ(ReadInt64Token(text, ' ', failed, -7), c.value) << c.in;
    EXPECT_EQ(failed, c.failed) << c.in;
    EXPECT_EQ(text, c.rest) << c.in;
  }
}

// A caller can read several tokens with one flag and check it once at the end, because a later
// success does not hide an earlier failure.
TEST(TextHelpers, ReadInt64TokenNeverClearsFailed) {
  std::string text = "12";
  bool failed = true;
  EXPECT_EQ(ReadInt64Token(text, ' ', failed, 0), 12);
  EXPECT_TRUE(failed);
}

TEST(TextHelpers, CutToken) {
  std::string text = "12_34";
  EXPECT_EQ(CutToken(text, '_'), "12");
  EXPECT_EQ(text, "34");
  EXPECT_EQ(CutToken(text, '_'), "34");
  EXPECT_EQ(text, "");
  // Used-up text and an empty token both give "", so a caller that must tell them apart has to
  // look at the remaining text before the call.
  EXPECT_EQ(CutToken(text, '_'), "");
  text = " a__b";
  EXPECT_EQ(CutToken(text, '_'), " a");  // nothing is trimmed
  EXPECT_EQ(CutToken(text, '_'), "");
  EXPECT_EQ(text, "b");
}
