// sfdisk scripts read into the four entries and written from them. The texts
// are those "sfdisk --dump" (util-linux 2.38) wrote for images made with sfdisk.
#include "editor/sfdiskscript.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/gettext.h"

namespace {

const char* const kDump =
    "label: dos\n"
    "label-id: 0x12345678\n"
    "device: d.img\n"
    "unit: sectors\n"
    "sector-size: 512\n"
    "\n"
    "d.img1 : start=        2048, size=      409600, type=b, bootable\n"
    "d.img2 : start=      411648, size=     8388608, type=7\n"
    "d.img3 : start=     8800256, size=     4000000, type=5\n"
    "d.img4 : start=    12802048, size=      100000, type=83\n";

// The partition table that sfdisk itself wrote for kDump on a 9 GiB image
// (255 heads, 63 sectors per track).
const uint8_t kSfdiskTable[64] = {
    0x80, 0x20, 0x21, 0x00, 0x0b, 0x9f, 0x06, 0x19, 0x00, 0x08, 0x00, 0x00, 0x00, 0x40, 0x06, 0x00,
    0x00, 0x9f, 0x07, 0x19, 0x07, 0xc9, 0xa6, 0x23, 0x00, 0x48, 0x06, 0x00, 0x00, 0x00, 0x80, 0x00,
    0x00, 0xc9, 0xa7, 0x23, 0x05, 0xc6, 0xea, 0x1c, 0x00, 0x48, 0x86, 0x00, 0x00, 0x09, 0x3d, 0x00,
    0x00, 0xe3, 0xc8, 0x1c, 0x83, 0x1d, 0xda, 0x23, 0x00, 0x58, 0xc3, 0x00, 0xa0, 0x86, 0x01, 0x00,
};

SfdiskScript Read(const std::string& text) {
  const ScriptReading r = ReadSfdiskScript(text);
  EXPECT_TRUE(r.Script) << (r.Problem ? ScriptProblemText(*r.Problem) : "");
  return r.Script.value_or(SfdiskScript{});
}

}  // namespace

TEST(ReadSfdiskScript, DumpGivesTheEntriesThatSfdiskWrote) {
  UseLanguage("en");
  const SfdiskScript s = Read(kDump);
  EXPECT_EQ(s.Logical.size(), std::size_t{0});
  ASSERT_TRUE(s.Entries[0] && s.Entries[3]);
  EXPECT_EQ(*s.Entries[0], (ScriptPartition{2048, 409600, 0x0B, true}));
  EXPECT_EQ(*s.Entries[3], (ScriptPartition{12802048, 100000, 0x83, false}));

  const auto entries = ScriptEntries(s, PanelGeometry{1170, 255, 63});
  ASSERT_TRUE(entries);
  for (std::size_t i = 0; i < 4; ++i) {
    const mbr::EntryBytes want = [&] {
      mbr::EntryBytes e{};
      std::copy_n(kSfdiskTable + 16 * i, 16, e.begin());
      return e;
    }();
    EXPECT_EQ((*entries)[i], want) << "entry " << i + 1;
  }
  // Without heads or sectors per track no CHS address can be computed.
  EXPECT_FALSE(ScriptEntries(s, PanelGeometry{1170, 0, 63}));
}

TEST(ReadSfdiskScript, EntriesBeyondChsAndEntriesNotNamed) {
  // An end beyond cylinder 1023 is the disk's last cylinder, stored as FE FF FF.
  const SfdiskScript big = Read("start=16450560, size=1000\n");
  const auto entries = ScriptEntries(big, PanelGeometry{5000, 255, 63});
  ASSERT_TRUE(entries);
  const mbr::EntryBytes want = {0x00, 0xFE, 0xFF, 0xFF, 0x00, 0xFE, 0xFF, 0xFF,
                                0x00, 0x04, 0xFB, 0x00, 0xE8, 0x03, 0x00, 0x00};
  EXPECT_EQ((*entries)[0], want);
  EXPECT_EQ((*entries)[1], mbr::EntryBytes{});  // not in the script: empty
}

TEST(ReadSfdiskScript, PartitionNumbers) {
  // Named lines keep their places; 5 and up are logical.
  SfdiskScript s = Read(
      "label: dos\n"
      "l.img1 : start=2048, size=409600, type=83, bootable\n"
      "/dev/sdb3 : start=411648, size=4000000, type=f\n"
      "l.img5 : start=413696, size=100000, type=7\n"
      "l.img6 : start=515744, size=200000, type=b\n");
  EXPECT_TRUE(s.Entries[0] && !s.Entries[1] && s.Entries[2] && !s.Entries[3]);
  EXPECT_EQ(s.Logical.size(), std::size_t{2});
  // Lines without a name, as sfdisk takes them: the next free primary entry,
  // logical inside an extended partition, and the shortcuts for types.
  s = Read(
      "# a hand-written table\r\n"
      "start=2048, size=2048, type=L\r\n"
      "start=4096, size=100000, type=E\r\n"
      "start=6144, size=2048, type=0x0c\r\n"
      "start=200000, size=2048, Id=S\r\n"
      "start=300000, size=2048, type=U\r\n");
  EXPECT_EQ(s.Logical.size(), std::size_t{1});
  ASSERT_TRUE(s.Entries[0] && s.Entries[1] && s.Entries[2] && s.Entries[3]);
  EXPECT_EQ(s.Entries[0]->Type, 0x83);
  EXPECT_EQ(s.Entries[1]->Type, 0x05);
  EXPECT_EQ(s.Entries[2]->Type, 0x82);
  EXPECT_EQ(s.Entries[3]->Type, 0xEF);
  // A header-only script is an empty table.
  s = Read("label: dos\nunit: sectors\nfirst-lba: 2048\n");
  EXPECT_TRUE(!s.Entries[0] && !s.Entries[1] && !s.Entries[2] && !s.Entries[3]);
}

// A script of many lines without names, as a generator or an attacker writes
// it: an extended partition, then one line per logical partition inside it.
static std::string ManyLogicalLines(int lines) {
  std::string text = "label: dos\nstart=2048, size=4000000000, type=5\n";
  for (int i = 1; i < lines; ++i) text += "start=" + std::to_string(4096 + 2048 * i) + ", size=2048, type=83\n";
  return text;
}

TEST(ReadSfdiskScript, TenThousandLinesWithoutNamesAreReadInLinearTime) {
  const std::string text = ManyLogicalLines(10'000);
  const auto begin = std::chrono::steady_clock::now();
  const ScriptReading r = ReadSfdiskScript(text);
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(r.Script);
  EXPECT_EQ(r.Script->Logical.size(), std::size_t{9'999});
  ASSERT_TRUE(r.Script->Entries[0]);
  EXPECT_EQ(*r.Script->Entries[0], (ScriptPartition{2048, 4000000000u, 0x05, false}));
  EXPECT_FALSE(r.Script->Entries[1]);
  // A generous bound, for the sanitizer build on a busy machine: the reading
  // of today takes milliseconds, the quadratic one took 41 s.
  EXPECT_LT(std::chrono::duration<double>(took).count(), 1.0);

  // Named logical lines among them still find the next free number, and a
  // number given twice is still refused.
  const SfdiskScript mixed = Read("start=2048, size=100000, type=5\nx7 : start=4096, size=10, type=83\n"
                                  "start=8192, size=10, type=83\nstart=9000, size=10, type=83\n"
                                  "start=10000, size=10, type=83\nx9 : start=20000, size=10, type=83\n");
  EXPECT_EQ(mixed.Logical.size(), std::size_t{5});
  const ScriptReading twice = ReadSfdiskScript("start=2048, size=100000, type=5\nstart=4096, size=10, type=83\n"
                                               "x5 : start=8192, size=10, type=83\n");
  ASSERT_TRUE(twice.Problem);
  EXPECT_EQ(twice.Problem->Fault, ScriptFault::Twice);
  EXPECT_EQ(twice.Problem->Line, 3);
}

TEST(ReadSfdiskScript, RefusedScriptsSayWhy) {
  UseLanguage("en");
  struct Case {
    const char* text;
    ScriptFault fault;
    int line;
    const char* message;
  } cases[] = {
      // The label and the sector size come first, wherever they stand.
      {"label-id: 39D73FC3-46E4-CE4A-9937-878C5CED3402\nfoo: bar\nlabel: gpt\nlast-lba: 204766\n"
       "g.img1 : start=2048, size=20480, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n",
       ScriptFault::OtherLabel, 3,
       "The script is for a \"gpt\" partition table; an MBR image holds a \"dos\" table only."},
      {"label: dos\nsector-size: 4096\nstart=2048, size=x\n", ScriptFault::SectorSize, 2,
       "The script is for sectors of 4096 bytes; an MBR image holds 512-byte sectors only."},
      {"unit: cylinders\n", ScriptFault::Unit, 1, "Line 1: only \"unit: sectors\" is understood, not \"cylinders\"."},
      {"label: dos\ntable-length: 128\n", ScriptFault::UnknownHeader, 2, "Line 2: unknown header \"table-length\"."},
      {"\nstart=1, size=2, name=\"x\"\n", ScriptFault::UnknownField, 2, "Line 2: \"name=\"x\"\" is not understood."},
      {"start=2048, size=10MiB\n", ScriptFault::NotANumber, 1, "Line 1: \"size=10MiB\" is not a number of sectors."},
      {"start=4294967296, size=1\n", ScriptFault::TooLarge, 1,
       "Line 1: \"start=4294967296\" is beyond what an MBR entry holds (4294967295 sectors)."},
      {"start=1, size=2, type=u\n", ScriptFault::BadType, 1, "Line 1: \"u\" is not an MBR partition type."},
      {"start=2048, type=83\n", ScriptFault::NoStartOrSize, 1, "Line 1: a partition needs start= and size=."},
      {"/dev/sdb : start=1, size=2\n", ScriptFault::NoNumber, 1, "Line 1: \"/dev/sdb\" names no partition number."},
      {"start=1, size=2\nsdb1 : start=3, size=4\n", ScriptFault::Twice, 2, "Line 2: partition 1 is given twice."},
  };
  for (const Case& c : cases) {
    const ScriptReading r = ReadSfdiskScript(c.text);
    ASSERT_TRUE(r.Problem) << c.text;
    EXPECT_FALSE(r.Script);
    EXPECT_EQ(r.Problem->Fault, c.fault) << c.text;
    EXPECT_EQ(r.Problem->Line, c.line) << c.text;
    EXPECT_EQ(ScriptProblemText(*r.Problem), c.message);
  }
  // The messages come in German as well.
  UseLanguage("de");
  const ScriptReading r = ReadSfdiskScript("label: gpt\n");
  ASSERT_TRUE(r.Problem);
  EXPECT_EQ(ScriptProblemText(*r.Problem),
            "Das Skript beschreibt eine \"gpt\"-Partitionstabelle; ein MBR-Abbild enthält nur eine \"dos\"-Tabelle.");
  UseLanguage("en");
}

TEST(WriteSfdiskScript, UsedEntriesInTheirPlaces) {
  std::array<mbr::EntryBytes, 4> entries{};
  std::copy_n(kSfdiskTable, 16, entries[0].begin());
  std::copy_n(kSfdiskTable + 16, 16, entries[1].begin());
  entries[2][4] = 0x83;  // a type without sectors is no partition
  EXPECT_EQ(WriteSfdiskScript(entries, 0x12345678),
            "label: dos\n"
            "label-id: 0x12345678\n"
            "unit: sectors\n"
            "\n"
            "start=        2048, size=      409600, type=b, bootable\n"
            "start=      411648, size=     8388608, type=7\n");
  // After an unused entry, the lines carry device names so that they keep their places.
  entries[1] = {};
  std::copy_n(kSfdiskTable + 48, 16, entries[3].begin());
  const std::string text = WriteSfdiskScript(entries, 0);
  EXPECT_NE(text.find("label-id: 0x00000000\n"), std::string::npos);
  EXPECT_NE(text.find("\nmbr1 : start=        2048, size=      409600, type=b, bootable\n"
                      "mbr4 : start=    12802048, size=      100000, type=83\n"),
            std::string::npos)
      << text;
  // And it reads back as it was.
  const SfdiskScript s = Read(text);
  EXPECT_TRUE(s.Entries[0] && !s.Entries[1] && !s.Entries[2] && s.Entries[3]);
  EXPECT_EQ(*s.Entries[3], (ScriptPartition{12802048, 100000, 0x83, false}));

  // A primary entry that starts inside an extended one would be read as
  // logical without a name: named as well.
  const auto extended = ScriptEntries(Read("start=3072, size=2048, type=5\nmbr2 : start=4096, size=4096, type=c\n"),
                                      PanelGeometry{1024, 255, 63});
  ASSERT_TRUE(extended);
  const std::string named = WriteSfdiskScript(*extended, 0);
  EXPECT_NE(named.find("mbr2 : start=        4096"), std::string::npos) << named;
  EXPECT_EQ(Read(named).Logical.size(), std::size_t{0});
}
