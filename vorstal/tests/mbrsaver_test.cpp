/*
 * Checks the VORSTAL command from its argument words down to the bytes on the disk. The argument
 * tests give word lists to ParseVorstalArguments and compare the options that come back. The
 * fixture tests pass such options to RunVorstal with a simulated disk and a terminal that answers
 * from scripted keys, then judge the run by the lines shown, the keys consumed, the writes counted
 * and the files left in a scratch folder. A restore gets the drive's geometry before it asks,
 * keeps the sector it replaces in an undo file, writes, and reads back before it reports success.
 * The remaining tests call the helpers for composing a sector, spotting a GPT and naming the undo
 * file directly.
 */
#include "vorstal/mbrsaver.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

#include "dos/dosfile.h"
#include "mbr/mbrimage.h"
#include "testkit/testdisk.h"
#include "testkit/faketerminal.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using dos::TestDisk;

using testkit::ScriptedTerminal;

// File names come back in upper case with .MBR added when they have no extension, while the folder
// part stays as typed; the default Save.mbr keeps its own case. Of several names the last one
// counts, so a and b give B.MBR.
TEST(VorstalArguments, Table) {
  const struct {
    std::vector<std::string> args;
    std::string file;
    bool restore;
    // A dollar sign marks a hexadecimal number, so $10 is 16. Values that do not fit 16 signed
    // bits, such as 70000 or $10000 (65536), leave disk 0 in the DOS form instead of wrapping
    // round.
    int16_t disk;
    bool usage;
  } cases[] = {
      {{}, "Save.mbr", false, 0, false},
      {{"disk1"}, "DISK1.MBR", false, 0, false},
      {{"disk1.bak"}, "DISK1.BAK", false, 0, false},
      {{"/tmp/backups/disk1"}, "/tmp/backups/DISK1.MBR", false, 0, false},
      {{"a", "b"}, "B.MBR", false, 0, false},
      {{"/d:1"}, "Save.mbr", false, 1, false},
      {{"-D:1"}, "Save.mbr", false, 1, false},
      {{"/d1"}, "Save.mbr", false, 0, false},
      {{"/d:x"}, "Save.mbr", false, 0, false},
      {{"/d:$10"}, "Save.mbr", false, 16, false},
      {{"/d: -2"}, "Save.mbr", false, -2, false},
      {{"/d:70000"}, "Save.mbr", false, 0, false},
      {{"/d:-$10"}, "Save.mbr", false, -16, false},  // read as mirkdale reads it
      {{"/d:$10000"}, "Save.mbr", false, 0, false},
      {{"x.mbr", "/restore"}, "X.MBR", true, 0, false},
      {{"-restore"}, "Save.mbr", true, 0, false},
      {{"/Restore"}, "Save.mbr", false, 0, false},
      {{"/RESTORE"}, "Save.mbr", false, 0, false},
      {{"/", "-", "/x"}, "Save.mbr", false, 0, false},
      {{"disk1", "/d:2", "/?"}, "DISK1.MBR", false, 2, true},
      {{"--help"}, "Save.mbr", false, 0, true},
      {{"/dev"}, "Save.mbr", false, 0, false},  // no further "/": an option
      {{"disk1", "--restore"}, "DISK1.MBR", true, 0, false},
      {{"--disk=2"}, "Save.mbr", false, 2, false},
      {{"--disk", "$10", "x"}, "X.MBR", false, 16, false},
      {{"--disk", "-1"}, "Save.mbr", false, -1, false},  // the next word is the value, whatever it is
      {{"--", "--restore", "/d:1"}, "/D:1.MBR", false, 0, false},  // after "--" every word is a file name
      {{"disk1", "-h", "/restore"}, "DISK1.MBR", false, 0, true},    // "-h" alone is the usage text
      {{"-help"}, "Save.mbr", false, 0, false},
      {{"-hx"}, "Save.mbr", false, 0, false},
  };
  for (const auto& c : cases) {
    const auto o = dos::ParseVorstalArguments(c.args);
    // The first row has no arguments, and front() on an empty vector is undefined, hence the
    // substitute label.
    const std::string what = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(o.FileName, c.file) << what;
    EXPECT_EQ(o.Restore, c.restore) << what;
    EXPECT_EQ(o.DiskIndex, c.disk) << what;
    EXPECT_EQ(o.Usage, c.usage) << what;
  }
}

TEST(VorstalArguments, LongOptions) {
  // Taking the vector by value lets the calls below pass a plain braced list of words.
  const auto parse = [](std::vector<std::string> args) { return dos::ParseVorstalArguments(args); };
  // The version request comes before the unknown option, so it is still honoured; the first error
  // row below has the opposite order and yields the error.
  EXPECT_TRUE(parse({"--version", "--xyz"}).Version);
  EXPECT_TRUE(parse({"--help"}).Usage);
  // The two part options add up, and the dash and slash spellings both work, but only in lower
  // case.
  const auto parts = parse({"--table", "/code"}).Parts;
  EXPECT_TRUE(parts.Table && parts.Code);
  EXPECT_TRUE(parse({"-table"}).Parts.Table);
  EXPECT_FALSE(parse({"/Table", "/CODE"}).Parts.Table || parse({"/Code"}).Parts.Code);  // letters T and C, ignored
  // An unknown or malformed long option is an error, read before anything after it.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } errors[] = {
      {{"--xyz", "--help"}, "unknown option --xyz"},
      {{"--Restore"}, "unknown option --Restore"},
      {{"--restore=yes"}, "option --restore takes no value"},
      {{"--disk"}, "option --disk needs a value"},
      {{"--disk=x"}, "option --disk needs a disk number (0, 1, ...), not \"x\""},
      {{"--disk="}, "option --disk needs a disk number (0, 1, ...), not \"\""},
      {{"--disk=70000"}, "option --disk needs a disk number (0, 1, ...), not \"70000\""},
  };
  // Every row has at least one word, so front() needs no guard here.
  for (const auto& c : errors) EXPECT_EQ(parse(c.args).UsageError, c.error) << c.args.front();
  EXPECT_EQ(parse({"/x", "-", "/d:x"}).UsageError, "");  // the DOS forms keep ignoring what they do not know
  // What they ignore is kept, so that a save need not replace a file for a mistyped option.
  EXPECT_EQ(parse({"/Restore", "good", "-", "/d:1", "/restore", "-help", "/?"}).IgnoredArguments,
            (std::vector<std::string>{"/Restore", "-", "-help"}));
  EXPECT_EQ(parse({"-hx", "/table", "-code", "/Table"}).IgnoredArguments, (std::vector<std::string>{"-hx", "/Table"}));
}

// Shared ground for the runs: a scratch folder for the image and undo files, a disk of its own for
// each test, and a known sector 0 to compare with afterwards.
class Vorstal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    // The product is cut to a byte, so the pattern repeats after 256 bytes: index 37 gives 259,
    // stored as 3. None of the four partition type bytes becomes 0xEE this way, so the disk does
    // not look GPT-protected until a test plants that value.
    for (std::size_t i = 0; i < mbr_.size(); ++i) mbr_[i] = static_cast<uint8_t>(i * 7);
    disk_.SetSector(0, mbr_);
  }
  // The fields not set here keep their defaults, which is why the expected messages speak of disk
  // or drive 0. The name is already in upper case, as the argument parser would deliver it.
  dos::VorstalOptions Options(bool restore) {
    dos::VorstalOptions o;
    o.FileName = (dir_ / "DISK.MBR").string();
    o.Restore = restore;
    return o;
  }
  // An image is 8 header bytes and a 512-byte sector, 520 in all. A smaller size cuts the sector
  // short (300 leaves 292 of its bytes), a larger one appends z bytes (600 adds 80).
  void WriteImage(const mbr::DiskGeometry& g, const dos::SectorBuffer& sector, std::size_t size = 520) {
    const auto image = mbr::MbrImage::FromParts(g, sector);
    std::string bytes(image.Bytes().begin(), image.Bytes().end());
    bytes.resize(size, 'z');
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // run under test finds the complete file.
    std::ofstream(Options(true).FileName, std::ios::binary) << bytes;
  }
  // Another sector with a table that has no faults (it has no entries).
  static dos::SectorBuffer Other() {
    dos::SectorBuffer s{};
    // Filling stops at the partition table, which leaves its four entries zero, while the boot
    // code differs visibly from the pattern in mbr_.
    std::fill_n(s.begin(), mbr::kTableOffset, 0x5A);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
  }

  testkit::ScratchFolder scratch_{"vorstal"};
  fs::path dir_;
  // With 16 heads and 63 sectors a cylinder has 1008 sectors, so 131072 sectors make 130 whole
  // cylinders and 32 sectors over. That is the 130 the saved header is expected to hold.
  TestDisk disk_{131072};
  dos::SectorBuffer mbr_{};
};

TEST_F(Vorstal, SaveWritesHeaderThenSector) {
  ScriptedTerminal t;
  EXPECT_EQ(dos::RunVorstal(Options(false), disk_, t), 0);
  std::ifstream f(Options(false).FileName, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(f), {});
  ASSERT_EQ(bytes.size(), 520u);
  // The header is four little-endian 16-bit words, for instance 0x82 0x00 for 130 and 0x00 0x02
  // for 512. The explicit length is needed because the literal contains zero bytes, at which a
  // plain C string would end.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x82\0\x10\0\x3F\0\0\x02", 8));  // 130, 16, 63, 512
  EXPECT_EQ(bytes.substr(8), std::string(mbr_.begin(), mbr_.end()));
  EXPECT_EQ(t.lines.back(), "MBR saved to " + Options(false).FileName);
  EXPECT_EQ(disk_.WriteCount(), 0);
}

TEST_F(Vorstal, FailuresLeaveDiskAndFileAlone) {
  {
    TestDisk bad(131072);
    bad.FailRead(0);
    ScriptedTerminal t;
    // A failed read is told by the last line on the screen; the exit code stays 0. Of the failures
    // in this test, the zero geometry alone has its own exit code.
    EXPECT_EQ(dos::RunVorstal(Options(false), bad, t), 0);
    EXPECT_EQ(t.lines.back(), "Error reading boot sector");
    EXPECT_FALSE(fs::exists(Options(false).FileName));
  }
  for (const bool restore : {false, true}) {
    TestDisk bad(131072);
    bad.FailLegacyParameters();
    ScriptedTerminal t("yy");
    EXPECT_EQ(dos::RunVorstal(Options(restore), bad, t), 0);
    EXPECT_EQ(t.lines.back(), "Error reading disk format");
    // Two keys are waiting, yet none is taken: without the disk format a restore gives up before
    // its first question.
    EXPECT_EQ(t.keysRead, 0);
    EXPECT_FALSE(fs::exists(Options(false).FileName));
  }
  {
    TestDisk zero(131072);
    zero.SetLegacyParameters({0x80, 0x00, 0x0F});
    ScriptedTerminal t;
    EXPECT_EQ(dos::RunVorstal(Options(false), zero, t), dos::kExitZeroGeometry);
    EXPECT_EQ(t.lines.back(), "Error: disk 0 reports 0 heads or 0 sectors per track");
    EXPECT_FALSE(fs::exists(Options(false).FileName));
  }
}

TEST_F(Vorstal, RestoreMatchingAsksOnce) {
  // The header equals the drive's geometry and the table has no faults, so nothing gives rise to a
  // second question.
  WriteImage({130, 16, 63, 512}, Other());
  ScriptedTerminal t("Y");
  EXPECT_EQ(dos::RunVorstal(Options(true), disk_, t), 0);
  EXPECT_TRUE(t.Shows("Restore MBR to " + Options(true).FileName + " - Confirm (Y/N):YES"));
  EXPECT_EQ(t.lines.back(), "MBR successfully restored!");
  EXPECT_EQ(t.keysRead, 1);
  EXPECT_EQ(disk_.Sector(0), Other());
}

TEST_F(Vorstal, RestoreMismatchAsksTwice) {
  // BytesPerSector counts too.
  for (const mbr::DiskGeometry g : {mbr::DiskGeometry{1024, 255, 63, 512}, mbr::DiskGeometry{130, 16, 63, 4096}}) {
    // The single y runs out of keys at the second question, and that counts as NO just like an
    // explicit n.
    for (const char* keys : {"yn", "y", "yy"}) {
      SCOPED_TRACE(keys);
      // A new disk for each pass, because a confirmed restore would otherwise leave its sector 0
      // behind for the next set of keys.
      TestDisk disk(131072);
      disk.SetSector(0, mbr_);
      WriteImage(g, Other());
      ScriptedTerminal t(keys);
      EXPECT_EQ(dos::RunVorstal(Options(true), disk, t), 0);
      EXPECT_TRUE(t.Shows("The saved MBR does not match the characteristics of Drive 0!"));
      const bool yes = std::string(keys) == "yy";
      EXPECT_EQ(t.lines.back(), yes ? "MBR successfully restored!" : "Restore anyway - Confirm (Y/N): NO");
      EXPECT_EQ(disk.WriteCount(), yes ? 1 : 0);
      EXPECT_EQ(disk.Sector(0), yes ? Other() : mbr_);
    }
  }
}

TEST_F(Vorstal, RestoreRefusals) {
  // "n" first: the file is not even read (it does not exist here).
  ScriptedTerminal no("n");
  EXPECT_EQ(dos::RunVorstal(Options(true), disk_, no), 0);
  EXPECT_EQ(no.lines.back(), "Restore MBR to " + Options(true).FileName + " - Confirm (Y/N):NO");

  // Missing file, short file: a run-time error after the first answer, disk untouched.
  ScriptedTerminal missing("y");
  // Caught by hand instead of with EXPECT_THROW, because the error number matters: 2 for the
  // missing file, 100 for the one that ends too early. ADD_FAILURE reports a run that returns
  // without throwing.
  try {
    dos::RunVorstal(Options(true), disk_, missing);
    ADD_FAILURE() << "no error";
  } catch (const dos::DosFileError& e) {
    EXPECT_EQ(e.Number(), 2);
  }
  WriteImage({130, 16, 63, 512}, Other(), 300);
  ScriptedTerminal shortFile("yy");
  try {
    dos::RunVorstal(Options(true), disk_, shortFile);
    ADD_FAILURE() << "no error";
  } catch (const dos::DosFileError& e) {
    EXPECT_EQ(e.Number(), 100);
  }
  EXPECT_EQ(disk_.WriteCount(), 0);

  // A disk that refuses the write.
  WriteImage({130, 16, 63, 512}, Other(), 600);  // bytes after the 520th are ignored
  disk_.FailWrites();
  ScriptedTerminal failing("y");
  EXPECT_EQ(dos::RunVorstal(Options(true), disk_, failing), 0);
  EXPECT_EQ(failing.lines.back(), "Error writing MBR to disk!");
  EXPECT_EQ(disk_.Sector(0), mbr_);
}

TEST(RestoreParts, ChangeExactlyTheirBytes) {
  dos::SectorBuffer present{}, image{};
  present.fill(0x11);
  image.fill(0x22);
  const struct {
    // With no part chosen the whole sector comes from the image. Once a part is named, bytes 440
    // to 445 stay as they are on the disk, even when both parts are asked for.
    dos::RestoreParts parts;
    // An empty range switches a part off: codeEnd 0 takes no boot code, and tableStart 512 takes
    // no table.
    std::size_t codeEnd, tableStart;  // image bytes in [0, codeEnd) and [tableStart, 512)
    bool signatureFromImage;
  } cases[] = {
      {{}, 440, 446, true},
      {{.Table = true}, 0, 446, false},
      {{.Code = true}, 440, 512, false},
      {{.Table = true, .Code = true}, 440, 446, false},
  };
  for (const auto& c : cases) {
    const dos::SectorBuffer out = dos::ComposeRestoredSector(present, image, c.parts);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const bool fromImage = i < c.codeEnd || i >= c.tableStart || (i >= 440 && i < 446 && c.signatureFromImage);
      // ASSERT ends the test at the first wrong byte, which keeps one mistake from being reported
      // up to 512 times.
      ASSERT_EQ(out[i], fromImage ? 0x22 : 0x11) << "byte " << i << " table " << c.parts.Table << " code "
                                                 << c.parts.Code;
    }
  }
}

TEST(RestoreParts, GuidPartitionTableThatWouldBeHidden) {
  dos::SectorBuffer classic{}, protective{};
  // Byte 466 is the type of entry 2: the table starts at 446, an entry has 16 bytes and the type
  // is its fifth. Using the second entry shows that looking at the first alone is not enough.
  protective[446 + 16 + 4] = 0xEE;  // the second entry guards a GPT
  dos::SectorBuffer gptHeader{};
  std::copy_n("EFI PART", 8, gptHeader.begin());
  // Two optionals are declared here: noHeader holds a sector of zeros, while unreadable holds no
  // value and stands for a sector 1 that could not be read.
  const std::optional<dos::SectorBuffer> noHeader = dos::SectorBuffer{}, unreadable;
  const struct {
    const dos::SectorBuffer& present;
    // gptHeader is a plain sector, so the rows that use it bind this reference to a temporary
    // optional. Brace initialisation keeps that temporary alive as long as the array.
    const std::optional<dos::SectorBuffer>& lba1;
    const dos::SectorBuffer& written;
    bool hides;
  } cases[] = {
      {classic, gptHeader, classic, true},       // a GPT behind a classic MBR
      {protective, noHeader, classic, true},     // only the protective entry
      {protective, unreadable, classic, true},
      {protective, gptHeader, protective, false},  // the image guards it too
      {classic, noHeader, classic, false},
      {classic, unreadable, protective, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(dos::HidesGuidPartitionTable(cases[i].present, cases[i].lba1, cases[i].written), cases[i].hides)
        << "case " << i;
}

TEST(RestoreParts, UndoFileName) {
  EXPECT_EQ(dos::UndoFileName("DISK1.MBR"), "DISK1.UND");
  EXPECT_EQ(dos::UndoFileName("Save.mbr"), "SAVE.UND");
  EXPECT_EQ(dos::UndoFileName("my.dir/Disk1.mbr"), "my.dir/DISK1.UND");  // beside the file, folders as typed
  // Never the file restored from: an undo file's own undo file is RED, and back.
  EXPECT_EQ(dos::UndoFileName("DISK1.UND"), "DISK1.RED");
  EXPECT_EQ(dos::UndoFileName("backups/disk1.und"), "backups/DISK1.RED");
  EXPECT_EQ(dos::UndoFileName("DISK1.RED"), "DISK1.UND");
  // The extension is sought in the file name alone; a folder called und does not turn the result
  // into RED.
  EXPECT_EQ(dos::UndoFileName("und/DISK1"), "und/DISK1.UND");
}

TEST_F(Vorstal, RestoreKeepsThePreviousSectorInTheUndoFile) {
  WriteImage({130, 16, 63, 512}, Other());
  ScriptedTerminal t("y");
  std::vector<std::string> diagnostics;
  EXPECT_EQ(dos::RunVorstal(Options(true), disk_, t, [&](const std::string& l) { diagnostics.push_back(l); }), 0);
  // The last three lines show the order: the answer, then the undo file, then success. The
  // previous sector is reported as saved before the restore is reported as done.
  const std::vector<std::string> tail(t.lines.end() - 3, t.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Restore MBR to " + Options(true).FileName + " - Confirm (Y/N):YES",
                                            "Previous MBR saved to " + (dir_ / "DISK.UND").string(),
                                            "MBR successfully restored!"}));
  std::ifstream f(dir_ / "DISK.UND", std::ios::binary);
  const std::string undo(std::istreambuf_iterator<char>(f), {});
  EXPECT_EQ(undo, std::string("\x82\0\x10\0\x3F\0\0\x02", 8) + std::string(mbr_.begin(), mbr_.end()));
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(Vorstal, OnlyASectorReadBackEqualIsSuccess) {
  WriteImage({130, 16, 63, 512}, Other());
  disk_.DropWrites();
  ScriptedTerminal t("y");
  std::vector<std::string> diagnostics;
  EXPECT_EQ(dos::RunVorstal(Options(true), disk_, t, [&](const std::string& l) { diagnostics.push_back(l); }), 0);
  EXPECT_EQ(t.lines.back(), "Error writing MBR to disk!");
  EXPECT_EQ(diagnostics, std::vector<std::string>{"the MBR read back from drive 0 differs from the one written; "
                                                  "the previous MBR is saved in " +
                                                  (dir_ / "DISK.UND").string()});
  // The count shows that success rests on a second read of the sector and not on the result of the
  // write.
  EXPECT_EQ(disk_.CountOf(TestDisk::Service::ReadChs), 2);  // the present sector, then the read-back
}

TEST_F(Vorstal, RestoreWithoutThePresentSectorWritesNothing) {
  WriteImage({130, 16, 63, 512}, Other());
  // Without the present sector there is nothing to put in an undo file, so the restore stops after
  // its question instead of making a change that could not be undone.
  disk_.FailRead(0);
  ScriptedTerminal t("y");
  EXPECT_EQ(dos::RunVorstal(Options(true), disk_, t), 0);
  EXPECT_EQ(t.lines.back(), "Error reading boot sector");
  EXPECT_EQ(disk_.WriteCount(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "DISK.UND"));
}

TEST_F(Vorstal, BootCodeAloneIsNotComparedWithTheGeometry) {
  // For a whole restore this header would raise the mismatch question. Boot code holds no
  // partition addresses to compare, so one key is enough.
  WriteImage({1024, 255, 63, 512}, Other());
  dos::VorstalOptions o = Options(true);
  o.Parts.Code = true;
  ScriptedTerminal t("y");
  EXPECT_EQ(dos::RunVorstal(o, disk_, t), 0);
  EXPECT_EQ(t.keysRead, 1);
  EXPECT_EQ(t.lines.back(), "MBR successfully restored!");
  // Bytes 439 and 440 lie on either side of the border: the last one of the boot code comes from
  // the image, the next keeps the disk's value (440 * 7 cut to a byte, 8).
  EXPECT_EQ(disk_.Sector(0)[439], 0x5A);
  EXPECT_EQ(disk_.Sector(0)[440], mbr_[440]);
}

TEST_F(Vorstal, AsksBeforeAProtectiveEntryIsReplaced) {
  mbr_[446 + 4] = 0xEE;
  disk_.SetSector(0, mbr_);
  WriteImage({130, 16, 63, 512}, Other());
  // The order of the keys matters because both passes share the disk and the folder. The refusal
  // must come first: after a confirmed restore the 0xEE entry is gone and DISK.UND exists.
  for (const char* keys : {"yn", "yy"}) {
    SCOPED_TRACE(keys);
    ScriptedTerminal t(keys);
    EXPECT_EQ(dos::RunVorstal(Options(true), disk_, t), 0);
    EXPECT_TRUE(t.Shows("Drive 0 holds a GUID partition table, which the saved MBR would hide!"));
    const bool yes = std::string(keys) == "yy";
    EXPECT_EQ(t.lines.back(), yes ? "MBR successfully restored!" : "Restore anyway - Confirm (Y/N): NO");
    EXPECT_EQ(disk_.Sector(0), yes ? Other() : mbr_);
    EXPECT_EQ(fs::exists(dir_ / "DISK.UND"), yes);
  }
}

TEST_F(Vorstal, UsageText) {
  ScriptedTerminal t;
  dos::VorstalOptions o;
  o.Usage = true;
  EXPECT_EQ(dos::RunVorstal(o, disk_, t), 0);
  // ASSERT, because the lines below are indexed and a shorter list would be read past its end.
  ASSERT_EQ(t.lines.size(), 11u);
  EXPECT_EQ(t.lines[0], "Calling: VORSTAL [<filename>] [/restore] [/d:n]");
  EXPECT_EQ(t.lines[6], "     /d:n     : use disk number n (0,1,..)");
  EXPECT_EQ(t.lines[7], "     /table   : restore only the partition table (bytes 446-511)");
  EXPECT_EQ(t.lines[8], "     /code    : restore only the boot code (bytes 0-439)");
  // The usage text is given without a single disk call, so it also works where no disk can be
  // reached.
  EXPECT_TRUE(disk_.Calls().empty());

  // --help: the same lines, a synopsis of every option, then the chain file, the GPT file and BIOS_DISKS.
  ScriptedTerminal help;
  o.LongHelp = true;
  EXPECT_EQ(dos::RunVorstal(o, disk_, help), 0);
  ASSERT_EQ(help.lines.size(), 17u);
  EXPECT_EQ(help.lines[0], "Calling: VORSTAL [<filename>] [/restore [/table] [/code]] [/d:n]");
  // The first line differs between the two texts, so the comparison starts at the second; the six
  // extra lines follow the shared eleven.
  EXPECT_TRUE(std::equal(t.lines.begin() + 1, t.lines.end(), help.lines.begin() + 1));
  EXPECT_EQ(help.lines[11], "   A save writes the EBRs of the logical partitions beside <filename> with");
  EXPECT_EQ(help.lines[13], "   A save of a disk with a GUID partition table writes it with extension GPT;");
  EXPECT_EQ(help.lines[15], "   Disks: BIOS_DISKS=<file or device>[,settings][:...] names disks 0, 1, ..;");
  for (const std::string& line : help.lines) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_TRUE(disk_.Calls().empty());
}

}  // namespace
