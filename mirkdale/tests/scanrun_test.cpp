// The whole run of mirkdale on a scripted test disk: command line, files and
// the order of the scan steps.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dos/console.h"
#include "dos/dosfile.h"
#include "recovery/recoveryrun.h"
#include "cli/exitcodes.h"
#include "cli/mirkdaleoptions.h"
#include "mirkdale/mirkdalerun.h"
#include "mirkdale/outputformats.h"
#include "scan/tests/scantables.h"
#include "testkit/testdisk.h"
#include "testkit/testkit.h"

using namespace dos;
namespace fs = std::filesystem;
using testkit::Lines;
using testkit::ReadAll;

namespace {

// Each test gets its own scratch folder for its output files. They stay there between calls of Run
// within one test, while `screen` holds just the output of the latest call.
class ScanRun : public testing::Test {
 protected:
  void SetUp() override { dir_ = scratch_.Path(); }

  // Runs with the screen captured; `args` may name files through "@/" for the test folder.
  int Run(BiosDisk& disk, std::vector<std::string> args) {
    // The prefix is replaced only at the start of an argument, so options such as "/p" pass
    // unchanged. "@/scan" becomes the scratch folder's absolute path ending in "/scan", and the
    // parser then upper-cases the last part alone: the tests look for SCAN.BIN in that folder.
    for (auto& a : args)
      if (a.starts_with("@/")) a = (dir_ / a.substr(2)).string();
    // The capture file shares the folder with the program's output, so it is removed once read.
    // Its lower-case name keeps it apart from the upper-cased names the program makes.
    const fs::path screenPath = dir_ / "screen";
    const int fd = ::open(screenPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    EXPECT_GE(fd, 0);
    int code = 0;
    {
      Console console(fd);
      code = RunMirkdale(ParseMirkdaleArguments(args), disk, console);
    }  // the console hands the rest of the screen over as it ends
    ::close(fd);
    screen = ReadAll(screenPath);
    fs::remove(screenPath);
    return code;
  }
  // Gives the file's bytes unchanged, so that comparisons see the CR LF of a protocol and the
  // exact length of a binary file.
  std::string File(const std::string& name) { return ReadAll(dir_ / name); }
  bool Exists(const std::string& name) { return fs::exists(dir_ / name); }
  // The screen ends its lines with LF alone. The protocol has CR LF and is split separately.
  std::vector<std::string> ScreenLines() { return Lines(screen, "\n"); }

  testkit::ScratchFolder scratch_{"scanrun"};
  fs::path dir_;
  std::string screen;
};

// Sectors in one cylinder of the test geometry: 255 x 63 = 16 065.
constexpr uint64_t kCylinder = 255 * 63;

// 16 cylinders of 255 x 63 with an MBR of one FAT partition from cylinder 0, head 1.
TestDisk SmallDisk() {
  // 16 x 16 065 = 257 040 sectors, the total that the report prints for this disk.
  TestDisk disk(16 * kCylinder, ForcedGeometry{255, 63});
  // The partition starts at sector 63, one track into the disk, and ends before 63 + 64197 =
  // 64260, which is exactly four cylinders. The scan cases build on 64260 as the next position.
  SectorBuffer mbrSector = scantest::TableSector({{0x06, 63, 64197, 0x80}});
  mbrSector[0] = 0xFA;  // boot code: this is no extended table
  // CHS 0/1/1 to 3/254/63, as the sectors are on 255 x 63: a table without findings
  const uint8_t chs[] = {0x01, 0x01, 0x00, 0x06, 0xFE, 0x3F, 0x03};
  // The copy begins one byte into the entry, after the boot flag, and covers the first CHS
  // address, the type and the last CHS address. The type is written again as 0x06, and the start
  // and length fields behind it stay untouched. The last address fits the length: 3 x 16065 + 254
  // x 63 + 62 = 64259, the sector before 64260.
  std::copy(std::begin(chs), std::end(chs), mbrSector.begin() + mbr::kTableOffset + 1);
  disk.SetSector(0, mbrSector);
  return disk;
}

// Builds a FAT boot sector with just the fields these tests need. The total has a 16-bit and a
// 32-bit field: 64197 goes into the first, 300000 is too large for it and goes into the second,
// and 0 in both makes a sector that gives no length. The label field is 11 bytes and is copied
// without a length check, so pass exactly 11 characters, padded with blanks.
SectorBuffer FatBoot(uint16_t total16, uint32_t total32, std::string_view label = "NO NAME    ") {
  SectorBuffer s{};
  s[0] = 0xEB; s[1] = 0x3C; s[2] = 0x90;
  const std::string_view oem = "MSDOS5.0";
  std::copy(oem.begin(), oem.end(), s.begin() + 3);
  mbr::PutLe16(&s[11], 512);
  s[13] = 4;
  s[16] = 2;
  mbr::PutLe16(&s[19], total16);
  s[21] = 0xF8;
  mbr::PutLe16(&s[22], 250);
  mbr::PutLe32(&s[32], total32);
  std::copy(label.begin(), label.end(), s.begin() + 43);
  // The boot signature in the last two bytes. A sector without it, such as an all-zero one, is
  // reported as "No boot sector found".
  s[510] = 0x55; s[511] = 0xAA;
  return s;
}

// Joins the sectors in the order given, 512 bytes each, so that one comparison with the binary
// file checks its contents, its order and its size.
std::string Sectors(std::initializer_list<SectorBuffer> list) {
  std::string out;
  for (const auto& s : list) out.append(reinterpret_cast<const char*>(s.data()), s.size());
  return out;
}

}  // namespace

// The short options are lenient: a bad disk number counts as 0 and an unknown option is skipped.
// The long ones are strict and set UsageError instead.
TEST(ScanArguments, CommandLineCases) {
  struct Case {
    std::vector<std::string> args;
    std::string binary;
    bool protocol;
    int16_t disk;
    bool usage;
  };
  // A later option replaces an earlier one even when its value is bad: "/d:1" then "/d:7z" ends at
  // 0, not 1. "$" marks hexadecimal, and the number is kept in 16 signed bits, so $FFFF is -1
  // while decimal 99999 is out of range and gives 0. The last name wins, gets .BIN if it has no
  // extension, and is upper-cased without its folders. A name after "/?" no longer counts.
  const Case cases[] = {
      {{}, "MIRKDALE.BIN", false, 0, false},
      {{"scan", "/p"}, "SCAN.BIN", true, 0, false},
      {{"out.dat", "-P"}, "OUT.DAT", true, 0, false},
      {{"/d1"}, "MIRKDALE.BIN", false, 0, false},  // the character after the letter is skipped
      {{"/d:1"}, "MIRKDALE.BIN", false, 1, false},
      {{"-D:$10"}, "MIRKDALE.BIN", false, 16, false},
      {{"/d:-2"}, "MIRKDALE.BIN", false, -2, false},
      {{"/d:x"}, "MIRKDALE.BIN", false, 0, false},
      {{"/d:1", "/d:7z"}, "MIRKDALE.BIN", false, 0, false},
      {{"/d:--1"}, "MIRKDALE.BIN", false, 0, false},  // one sign at most
      {{"/d:-$10"}, "MIRKDALE.BIN", false, -16, false},
      {{"/d:$FFFF"}, "MIRKDALE.BIN", false, -1, false},
      {{"/d:99999"}, "MIRKDALE.BIN", false, 0, false},
      {{"/x:1", "/", "-"}, "MIRKDALE.BIN", false, 0, false},
      {{"first", "second.img"}, "SECOND.IMG", false, 0, false},
      {{"/tmp/Out/scan"}, "/tmp/Out/SCAN.BIN", false, 0, false},  // a path, not an option
      {{"/p", "/?", "name"}, "MIRKDALE.BIN", true, 0, true},
      {{"--help"}, "MIRKDALE.BIN", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ScanOptions o = ParseMirkdaleArguments(c.args);
    EXPECT_EQ(o.BinaryName, c.binary);
    EXPECT_EQ(o.Protocol, c.protocol);
    EXPECT_EQ(o.DiskIndex, c.disk);
    EXPECT_EQ(o.Usage, c.usage);
  }
  // the long options beside them
  struct LongCase {
    std::vector<std::string> args;
    int16_t disk;
    bool protocol, recover, json, version;
    std::string binary, error;
  };
  // The value may follow "=" or stand as the next argument, where "-2" is taken as a number and
  // not as an option. Short and long forms set the same fields, so "--disk=0" after "/d:3" gives
  // 0. The error for "--xyz" does not arise after "--version". Long names must match in case,
  // though "-P" works as "/p" does.
  const LongCase longCases[] = {
      {{"--disk=1"}, 1, false, false, false, false, "MIRKDALE.BIN", ""},
      {{"--disk", "-2", "scan"}, -2, false, false, false, false, "SCAN.BIN", ""},
      {{"--disk=$10", "--protocol", "--recover", "--json"}, 16, true, true, true, false, "MIRKDALE.BIN", ""},
      {{"/d:3", "--disk=0"}, 0, false, false, false, false, "MIRKDALE.BIN", ""},
      {{"--version", "--xyz"}, 0, false, false, false, true, "MIRKDALE.BIN", ""},
      {{"--", "--json", "-p"}, 0, false, false, false, false, "-P.BIN", ""},  // after "--" only names
      {{"scan", "--xyz"}, 0, false, false, false, false, "SCAN.BIN", "unknown option --xyz"},
      {{"--disk"}, 0, false, false, false, false, "MIRKDALE.BIN", "option --disk needs a value"},
      {{"--disk=x1"}, 0, false, false, false, false, "MIRKDALE.BIN", "option --disk needs a disk number (0, 1, ...), not \"x1\""},
      {{"--disk=99999"}, 0, false, false, false, false, "MIRKDALE.BIN", "option --disk needs a disk number (0, 1, ...), not \"99999\""},
      {{"--protocol=yes"}, 0, false, false, false, false, "MIRKDALE.BIN", "option --protocol takes no value"},
      {{"--Protocol"}, 0, false, false, false, false, "MIRKDALE.BIN", "unknown option --Protocol"},
  };
  for (const LongCase& c : longCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ScanOptions o = ParseMirkdaleArguments(c.args);
    EXPECT_EQ(o.UsageError, c.error);
    // After a usage error the other fields are not compared, so their values in the error rows of
    // the table have no effect.
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.DiskIndex, c.disk);
    EXPECT_EQ(o.Protocol, c.protocol);
    EXPECT_EQ(o.Recover, c.recover);
    // JSON output is chosen by the name in Format, not by a flag of its own.
    EXPECT_EQ(o.Format == "json", c.json);
    EXPECT_EQ(o.Version, c.version);
    EXPECT_EQ(o.BinaryName, c.binary);
  }
  EXPECT_EQ(MirkdaleVersionText(), "mirkdale 2.0.0.0");

  // words that begin like options but are none: skipped and named; "-h" alone asks for help
  EXPECT_EQ(ParseMirkdaleArguments({"scan", "/x", "-help", "/p", "-", "/tmp/a/b"}).IgnoredArguments,
            (std::vector<std::string>{"/x", "-help", "-"}));
  // Options that were understood are not listed as ignored, whichever prefix or case they use.
  EXPECT_TRUE(ParseMirkdaleArguments({"/p", "/d:1", "/r", "-P", "/?"}).IgnoredArguments.empty());
  EXPECT_TRUE(ParseMirkdaleArguments({"-h"}).Usage);
  EXPECT_TRUE(ParseMirkdaleArguments({"-h"}).LongHelp);
  EXPECT_TRUE(ParseMirkdaleArguments({"--help"}).LongHelp);
  // "/?" sets Usage but not LongHelp, which separates the short usage text from the longer help
  // that "-h" and "--help" ask for.
  EXPECT_FALSE(ParseMirkdaleArguments({"/?"}).LongHelp);
  EXPECT_FALSE(ParseMirkdaleArguments({"-hx"}).Usage);
  EXPECT_FALSE(ParseMirkdaleArguments({"/h"}).Usage);

  EXPECT_TRUE(ParseMirkdaleArguments({"/r"}).Recover);
  EXPECT_TRUE(ParseMirkdaleArguments({"scan", "-R", "/p"}).Recover);
  EXPECT_FALSE(ParseMirkdaleArguments({"scan", "/p"}).Recover);
  // The other output names come from the binary file's name by replacing its extension; the folder
  // stays. A binary file that already ends in .TXT or .MBR therefore collides with one of them,
  // which the run has to refuse.
  EXPECT_EQ(RecoveredImageName("SCAN.BIN"), "SCAN.MBR");
  EXPECT_EQ(RecoveredImageName("/tmp/Out/MIRKDALE.BIN"), "/tmp/Out/MIRKDALE.MBR");
  EXPECT_EQ(ProtocolFileName("SCAN.BIN"), "SCAN.TXT");
  EXPECT_EQ(ProtocolFileName("OUT.DAT"), "OUT.TXT");
  EXPECT_EQ(ProtocolFileName("/tmp/Out/MIRKDALE.BIN"), "/tmp/Out/MIRKDALE.TXT");
}

// The one place that pins the usage text; every other test compares with MirkdaleUsage().
TEST(MirkdaleUsage, IsTheTextOfTheHelp) {
  const std::vector<std::string> expected{
      "Calling: MIRKDALE [<filename>] [/d:n] [/p]",
      "   <filename> : where to save the bootsectors",
      "                Default name: MIRKDALE.BIN",
      "   Options:",
      "     /p       : write ASCII protocol to <filename>.txt",
      "     /d:n     : use disk number n (0,1,..)",
      "     /r       : search for lost partitions, recovered table to <filename>.mbr",
      "     --json   : the report as one JSON document on standard output",
      "   Long options: --disk=n --protocol --recover --json --version --help",
  };
  // The whole list is compared, so a new, missing or reordered line fails here as well as a
  // changed word.
  EXPECT_EQ(std::vector<std::string>(MirkdaleUsage().begin(), MirkdaleUsage().end()), expected);
  // --help: its synopsis names /r, its last lines BIOS_DISKS
  std::vector<std::string> help = expected;
  // The help is the usage text with another first line and two more lines at its end. Both are
  // built from `expected`, so a change to a shared line is made once.
  help.front() = "Calling: MIRKDALE [<filename>] [/d:n] [/p] [/r]";
  help.push_back("   Disks: BIOS_DISKS=<file or device>[,settings][:...] names disks 0, 1, ..;");
  help.push_back("          unset, they are the machine's own: set it when trying things out.");
  EXPECT_EQ(MirkdaleHelp(), help);
  // every format's option is named in the usage text
  for (const std::string_view option : OutputFormatOptions())
    EXPECT_NE(expected.back().find("--" + std::string(option) + " "), std::string::npos) << option;
}

// Usage is answered before the disk or a file is touched, even though a file name came first on
// the command line.
TEST_F(ScanRun, UsageWritesNoFiles) {
  TestDisk disk = SmallDisk();
  EXPECT_EQ(Run(disk, {"@/scan", "/?"}), 0);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>(MirkdaleUsage().begin(), MirkdaleUsage().end()));
  EXPECT_FALSE(Exists("SCAN.BIN"));
  EXPECT_TRUE(disk.Calls().empty());
}

// The label literal is split before "B" because B is a hexadecimal digit and would otherwise be
// read as part of the escape \x0a. With the split it has the 11 bytes that FatBoot expects.
TEST_F(ScanRun, ProtocolHoldsTheReportLinesWithCrLf) {
  TestDisk disk = SmallDisk();
  // a label with control bytes: glyphs on the screen, the bytes themselves in
  // the file, but for CR and LF, which would end the file's line: blanks there
  disk.SetSector(63, FatBoot(64197, 0, "A\x07\x1b\x0d" "\x0a" "B     "));
  ASSERT_EQ(Run(disk, {"@/scan", "/p"}), 0);
  // The two outputs are split by their own line ends. A CR LF from the label that reached the file
  // would add a line here and shift the later ones.
  const std::vector<std::string> protocol = Lines(File("SCAN.TXT"), "\r\n");
  const std::vector<std::string> screenLines = ScreenLines();
  ASSERT_GE(protocol.size(), 10u);

  EXPECT_EQ(protocol[0].substr(0, 9), "MIRKDALE ");
  EXPECT_NE(protocol[0].find("Copyright"), std::string::npos);
  EXPECT_EQ(protocol[1], std::string(55, '='));
  EXPECT_EQ(protocol[2], "Disk 0 - physical parameter:");
  // The logical block and the start of the MBR block. In the total, $03EC10 is 3 x 65536 + 60432 =
  // 257 040.
  const std::vector<std::string> tail = {
      "Disk 0 - logical parameter:",
      "  Cylinders:     16",
      "  Heads    :    255",
      "  Sectors  :     63",
      "Total number of sectors: 257 040 ($00 03 EC 10)",
      "",
      "Master boot record:",
      std::string(kSeparatorLine),
      "  Log. Partition: 1 (Active - Type: $06)",
  };
  // The block starts at index 6, after the title, the rule and the four lines of physical
  // parameters, and its nine lines end at index 14.
  EXPECT_EQ(std::vector<std::string>(protocol.begin() + 6, protocol.begin() + 15), tail);
  EXPECT_NE(std::find(protocol.begin(), protocol.end(), "    Volume label:        A\x07\x1b  B     "), protocol.end());

  // The screen holds the same lines, plus the screen-only ones, with LF and glyphs.
  EXPECT_EQ(screenLines[2], "Int 13 extensions found");
  // The saved messages come last, the binary file before the protocol, and neither is in the
  // protocol itself.
  EXPECT_EQ(screenLines[screenLines.size() - 2], "Data saved to " + (dir_ / "SCAN.BIN").string());
  EXPECT_EQ(screenLines.back(), "Protocol saved to " + (dir_ / "SCAN.TXT").string());
  // after the report, the table's own view (on the screen only)
  const std::vector<std::string> view = {
      "",
      "Partitions as the table defines them (sectors of 512 bytes):",
      "  Nr Boot       Start     Sectors   Start MiB    Size MiB  Id  Type",
      "   1  *            63       64197         0.0        31.3  06  FAT16",
  };
  // The 3 are the extensions line and the two saved messages. The sum leaves no room for lines of
  // the table check, so it holds only while the CHS values in SmallDisk agree with the partition's
  // start and length.
  ASSERT_EQ(screenLines.size(), protocol.size() + 3 + view.size());
  // Counted from the end: the last two lines are the saved messages, and the four before them are
  // the view. Its sizes are sectors divided by 2048, so 64197 gives 31.3 MiB.
  EXPECT_EQ(std::vector<std::string>(screenLines.end() - 6, screenLines.end() - 2), view);
  // The label held CR and ESC, so this proves that the screen got their glyphs and not the control
  // bytes, which a terminal would act on.
  EXPECT_EQ(screen.find('\r'), std::string::npos);
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
  EXPECT_NE(screen.find("  Volume label:        A\u2022\u2190\u266a\u25d9B     "), std::string::npos);
}

// The scan takes at most four steps, starting at sector 63. A FAT sector moves the position on by
// its total, a read error leaves it where it is, and a sector without a signature ends the scan.
TEST_F(ScanRun, StepsAndBinaryFile) {
  // `prepare` changes a fresh SmallDisk, and `binary` builds the expected file from that same disk
  // after the change, so the expected bytes follow whatever was scripted.
  struct Case {
    const char* name;
    std::function<void(TestDisk&)> prepare;
    std::vector<std::string> findings;  // lines of the scan with "found" or "Error"
    std::function<std::string(TestDisk&)> binary;
  };
  // A sector that was read is saved even without a signature, as the first case shows; one that
  // failed is left out. In the FAT total 0 case the same sector is found and saved four times,
  // once for each step.
  const Case cases[] = {
      {"no signature at the first position",
       [](TestDisk& d) { d.SetSector(63, SectorBuffer{}); },
       {"  No boot sector found at $00 00 00 3F"},
       [](TestDisk& d) { return Sectors({d.Sector(0), d.Sector(63)}); }},
      // an NTFS-like sector: media F8 but a FAT total of 0, so P never moves
      {"FAT total 0 examines the same sector again",
       [](TestDisk& d) { d.SetSector(63, FatBoot(0, 0)); },
       {"  FAT Partition found at $00 00 00 3F", "  FAT Partition found at $00 00 00 3F",
        "  FAT Partition found at $00 00 00 3F", "  FAT Partition found at $00 00 00 3F"},
       [](TestDisk& d) { return Sectors({d.Sector(0), d.Sector(63), d.Sector(63), d.Sector(63), d.Sector(63)}); }},
      {"persistent read error: once per step",
       [](TestDisk& d) { d.FailRead(63); },
       {"Error reading sector $00 00 00 3F", "  Error reading sector $00 00 00 3F",
        "  Error reading sector $00 00 00 3F", "  Error reading sector $00 00 00 3F"},
       [](TestDisk& d) { return Sectors({d.Sector(0)}); }},
      {"unreadable MBR is left out silently",
       [](TestDisk& d) {
         // Losing the MBR costs only its 512 bytes in the file. The scan does not need the table
         // to find its first position and still begins at 63.
         d.FailRead(0);
         d.SetSector(63, SectorBuffer{});
       },
       {"  No boot sector found at $00 00 00 3F"},
       [](TestDisk& d) { return Sectors({d.Sector(63)}); }},
      // the FAT reaches past T = 257 040: steps 2 to 4 do nothing
      {"position beyond the disk ends the scan",
       [](TestDisk& d) { d.SetSector(63, FatBoot(0, 300000)); },
       {"  FAT Partition found at $00 00 00 3F"},
       [](TestDisk& d) { return Sectors({d.Sector(0), d.Sector(63)}); }},
      {"FAT then extended table then a gap",
       [](TestDisk& d) {
         // The length moves the scan to 63 + 64197 = 64260, shown as $00 00 FB 04, where the next
         // line places the extended table.
         d.SetSector(63, FatBoot(64197, 0));
         // The start in the table is relative to the table's own sector, so the logical partition
         // is looked for at 64260 + 63 = 64323, or $FB43. The next step goes to 64260 + 1 + 1000 =
         // 65261, or $FEED: the 63 sectors before the partition are not counted, so the scan finds
         // no boot sector there.
         d.SetSector(64260, scantest::TableSector({{0x83, 63, 1000}}));
       },
       {"  FAT Partition found at $00 00 00 3F", "  Extended Partition found at $00 00 FB 04",
        "    No boot sector found at $00 00 FB 43", "  No boot sector found at $00 00 FE ED"},
       [](TestDisk& d) { return Sectors({d.Sector(0), d.Sector(63), d.Sector(64260), d.Sector(65261)}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDisk disk = SmallDisk();
    c.prepare(disk);
    // Read errors are part of the report and do not change the exit code, which is 0 in each case.
    ASSERT_EQ(Run(disk, {"@/scan"}), 0);
    const std::vector<std::string> lines = ScreenLines();
    auto scanned = std::find(lines.begin(), lines.end(), "Scanned boot sectors:");
    ASSERT_NE(scanned, lines.end());
    std::vector<std::string> findings;
    // Collecting starts at the heading, so that messages from the parameter and MBR blocks before
    // it cannot enter the comparison.
    for (auto it = scanned; it != lines.end(); ++it)
      if (it->find("found at") != std::string::npos || it->find("Error") != std::string::npos) findings.push_back(*it);
    EXPECT_EQ(findings, c.findings);
    EXPECT_EQ(File("SCAN.BIN"), c.binary(disk));
    EXPECT_FALSE(Exists("SCAN.TXT"));
  }
}

// Failed drive parameters end the run with exit code 0 and the message on the screen alone. Both
// files are left behind: the binary empty, the protocol with what had been reported up to then.
TEST_F(ScanRun, ParameterFailureLeavesEmptyFiles) {
  TestDisk disk = SmallDisk();
  disk.FailLegacyParameters();
  ASSERT_EQ(Run(disk, {"@/scan", "/p"}), 0);
  const std::vector<std::string> lines = ScreenLines();
  EXPECT_EQ(lines.back(), "Error reading disk format");
  EXPECT_TRUE(File("SCAN.BIN").empty());
  const std::string protocol = File("SCAN.TXT");
  EXPECT_EQ(protocol.find("Error reading disk format"), std::string::npos);
  EXPECT_EQ(protocol.find("extensions"), std::string::npos);
  EXPECT_EQ(Lines(protocol, "\r\n").size(), 6u);  // title, rule, physical block
  // Without a geometry no sector may be read, by either service.
  EXPECT_EQ(disk.CountOf(TestDisk::Service::ReadChs) + disk.CountOf(TestDisk::Service::ReadLba), 0);
}

TEST_F(ScanRun, WithoutExtensionsReadsByChsOnTheGivenDrive) {
  TestDisk disk = SmallDisk();
  // Disk 1 of the command line is BIOS drive 0x81. The test disk has to answer to the same number
  // as the "/d:1" below.
  disk.SetDriveNumber(0x81);
  disk.SetNoExtensions();
  disk.SetSector(63, SectorBuffer{});
  ASSERT_EQ(Run(disk, {"@/scan", "/d:1"}), 0);
  const std::vector<std::string> lines = ScreenLines();
  EXPECT_EQ(lines[2], "Int 13 extensions not found");
  // service 0x08 withholds a cylinder: 15 x 255 x 63
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Total number of sectors: 240 975 ($00 03 AD 4F)"), lines.end());
  EXPECT_EQ(disk.CountOf(TestDisk::Service::ReadLba), 0);
  // One read for the MBR and one for sector 63, which has no signature and so ends the scan.
  EXPECT_EQ(disk.CountOf(TestDisk::Service::ReadChs), 2);
  // The query for the extensions is exempt from the drive comparison; the other calls must name
  // 0x81.
  for (const auto& call : disk.Calls()) EXPECT_TRUE(call.drive == 0x81 || call.service == TestDisk::Service::ExtensionsPresent);
}

// A geometry with a zero in it has an exit code of its own, unlike a failed parameter call, which
// ends with 0. The files still remain, the binary one empty. The extensions are switched off, so
// the legacy values are what the run has to work with.
TEST_F(ScanRun, ZeroSectorsPerTrackEndsCleanly) {
  TestDisk disk = SmallDisk();
  disk.SetNoExtensions();
  disk.SetLegacyParameters(LegacyDriveParameters{0x10, 0x00, 0xFE});
  EXPECT_EQ(Run(disk, {"@/scan", "/p"}), kExitZeroGeometry);
  EXPECT_EQ(ScreenLines().back(), "Error: disk 0 reports 0 heads or 0 sectors per track");
  EXPECT_TRUE(File("SCAN.BIN").empty());
  EXPECT_TRUE(Exists("SCAN.TXT"));
}

// DOS error 3 is "path not found". The error leaves the run as an exception, and the empty call
// list shows that the output file is opened before the disk is asked for anything.
TEST_F(ScanRun, MissingFolderIsDosError3) {
  TestDisk disk = SmallDisk();
  try {
    Run(disk, {"@/missing/scan"});
    FAIL() << "no error";
  } catch (const DosFileError& e) {
    EXPECT_EQ(e.Number(), 3);
  }
  EXPECT_TRUE(disk.Calls().empty());
}

TEST_F(ScanRun, ProtocolNeverOverwritesTheBinaryFile) {
  TestDisk disk = SmallDisk();
  // The earlier contents serve as a marker: they survive only if the name clash is noticed before
  // either file is opened.
  std::ofstream(dir_ / "SCAN.TXT") << "earlier";
  EXPECT_EQ(Run(disk, {"@/scan.txt", "/p"}), kExitSameFileNames);
  ASSERT_EQ(ScreenLines().size(), 1u);
  EXPECT_TRUE(ScreenLines()[0].starts_with("The protocol file would replace the binary file ")) << ScreenLines()[0];
  EXPECT_TRUE(ScreenLines()[0].ends_with("SCAN.TXT; give the binary file another extension")) << ScreenLines()[0];
  // The same rule for /r: SCAN.MBR would be both the binary file and the recovered table.
  EXPECT_EQ(Run(disk, {"@/scan.mbr", "/r"}), kExitSameFileNames);
  ASSERT_EQ(ScreenLines().size(), 1u);
  EXPECT_TRUE(ScreenLines()[0].starts_with("The recovered table would replace the binary file ")) << ScreenLines()[0];
  EXPECT_EQ(File("SCAN.TXT"), "earlier");
  EXPECT_TRUE(disk.Calls().empty());
  // without the protocol the name is fine
  EXPECT_EQ(Run(disk, {"@/scan.txt"}), 0);
  // The binary file now replaces the earlier text: the MBR and sector 63, two sectors of 512
  // bytes. The zero sector at 63 ends the scan.
  EXPECT_EQ(File("SCAN.TXT").size(), 2u * 512);
}
