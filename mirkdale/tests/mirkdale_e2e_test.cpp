// mirkdale run as a user runs it, on disk images made by sfdisk, mformat,
// mkfs.fat and mkntfs, and on crafted chains of partition tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mirkdale/mirkdalerun.h"
#include "testkit/runprogram.h"
#include "scan/tests/scantables.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::Lines;
using testkit::ReadAll;

// Builds the expected content of a .BIN file: the sectors are joined in the order given, not
// sorted. The addresses must lie inside the image, because a short read leaves zeros in the string
// and the stream in a failed state for the sectors after it.
std::string SectorsOf(const fs::path& image, std::initializer_list<uint64_t> lbas) {
  std::ifstream f(image, std::ios::binary);
  std::string out;
  for (const uint64_t lba : lbas) {
    std::string s(512, '\0');
    f.seekg(static_cast<std::streamoff>(lba * 512));
    f.read(s.data(), 512);
    out += s;
  }
  return out;
}

// Picks the lines that tell where the walk went, leaving out parameters and table entries. The
// leading spaces are kept, so comparisons also check the nesting depth of each find.
std::vector<std::string> Findings(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find("found at") != std::string::npos || l.find("Error reading") != std::string::npos ||
        l.find("chain ends") != std::string::npos)
      out.push_back(l);
  return out;
}

bool HaveTools() {
  return testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/bin/mformat", "/usr/sbin/mkfs.fat", "/usr/sbin/mkntfs"});
}

// 16 cylinders of 255 x 63: a FAT16 from cylinder 0, head 1 to the end of
// cylinder 3, then an extended partition with a FAT32 and an NTFS, as sfdisk
// lays them out. The FAT16 is made by mformat (the size it is given, filling
// the partition) or by mkfs.fat with a size in KiB (rounded down to tracks).
constexpr const char* kMakeDosDisk = R"sh(
set -e
img=$1
truncate -s $((16 * 16065 * 512)) "$img"
/usr/sbin/sfdisk -q "$img" <<'LAYOUT'
label: dos
label-id: 0x4d4b444c
unit: sectors
start=63, size=64197, type=6, bootable
start=64260, size=192780, type=5
start=64323, size=144522, type=c
start=208908, size=48132, type=7
LAYOUT
if [ "$2" = mformat ]; then
  MTOOLS_SKIP_CHECK=1 mformat -i "$img@@32256" -T 64197 -h 255 -s 63 -H 63 -N 1234ABCD -v DOSDISK ::
else
  /usr/sbin/mkfs.fat -F 16 --offset 63 -h 63 -g 255/63 -i 1234ABCD -n DOSDISK "$img" 32000 >/dev/null 2>&1
fi
/usr/sbin/mkfs.fat -F 32 -s 1 --offset 64323 -h 64323 -g 255/63 -i CDAB3412 -n DATA "$img" 72261 >/dev/null 2>&1
truncate -s $((48132 * 512)) "$img.ntfs"
/usr/sbin/mkntfs -F -Q -q -p 208908 -H 255 -S 63 -L WIN "$img.ntfs" >/dev/null 2>&1
dd if="$img.ntfs" of="$img" bs=512 seek=208908 conv=notrunc,sparse status=none
rm "$img.ntfs"
)sh";

// Gives each test its own scratch folder, which serves both as the place of the disk image and as
// the working directory of the program. Output names without a folder therefore land in dir_,
// where the tests look for them.
class MirkdaleE2e : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    image_ = dir_ / "disk.img";
  }
  void MakeDosDisk(const std::string& fat16Tool) {
    if (!HaveTools()) GTEST_SKIP() << "sfdisk, mtools, dosfstools and ntfs-3g are needed";
    e2e::RunOptions o;
    // With bash -c, the first word after the script becomes $0, so "make" is a mere placeholder;
    // the image path arrives as $1 and the tool's name as $2.
    o.args = {"-c", kMakeDosDisk, "make", image_.string(), fat16Tool};
    const auto r = e2e::Run("/bin/bash", o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  void MakeChain(int links, bool loop = false) {
    ASSERT_EQ(scantest::WriteChainImage(image_.string(), links, loop), "");
  }

  // The text in disks is appended directly to the image path: a leading comma starts options of
  // this disk, a colon starts a further disk. A test can thus break the disk table or add a second
  // disk without building the whole variable. fileLimit caps the size of files the program may
  // write.
  e2e::RunResult Mirkdale(std::vector<std::string> args, const std::string& disks = ",heads=255,sectors=63",
                          std::optional<rlim_t> fileLimit = std::nullopt) {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = image_.string() + disks;  // never the machine's own disks
    o.workDir = dir_.string();
    o.fileSizeLimit = fileLimit;
    return e2e::Run(e2e::ProgramPath("mirkdale"), o);
  }

  testkit::ScratchFolder scratch_{"mirkdale-e2e"};
  fs::path dir_;
  fs::path image_;
};

}  // namespace

TEST_F(MirkdaleE2e, DosDiskLineForLine) {
  MakeDosDisk("mformat");
  const auto r = Mirkdale({"disk", "/p"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::vector<std::string> protocol = Lines(ReadAll(dir_ / "DISK.TXT"), "\r\n");
  ASSERT_GT(protocol.size(), 2u);
  EXPECT_TRUE(protocol[0].starts_with("MIRKDALE")) << protocol[0];
  EXPECT_EQ(protocol[1], std::string(55, '='));
  const std::vector<std::string> expected = {
      "Disk 0 - physical parameter:",
      "  Cylinders:    255",
      "  Heads    :     16",
      "  Sectors  :     63",
      "Disk 0 - logical parameter:",
      "  Cylinders:     16",
      "  Heads    :    255",
      "  Sectors  :     63",
      "Total number of sectors: 257 040 ($00 03 EC 10)",
      "",
      "Master boot record:",
      "-----------------------------------------",
      "  Log. Partition: 1 (Active - Type: $06)",
      "    Start: Cyl = 0 / Hd =   1 / Sec =  1",
      "    End:   Cyl = 3 / Hd = 254 / Sec = 63",
      "    Sectors: $00 00 00 3F - $00 00 FA C5)",
      "  Log. Partition: 2 (Type: $05)",
      "    Start: Cyl = 4 / Hd =   0 / Sec =  1",
      "    End:   Cyl = 15 / Hd = 254 / Sec = 63",
      "    Sectors: $00 00 FB 04 - $00 02 F1 0C)",
      "  Log. Partition: 3 (Type: $00)",
      "    Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "    End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "    Sectors: $00 00 00 00 - $00 00 00 00)",
      "  Log. Partition: 4 (Type: $00)",
      "    Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "    End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "    Sectors: $00 00 00 00 - $00 00 00 00)",
      "",
      "Scanned boot sectors:",
      "  -----------------------------------------",
      "  FAT Partition found at $00 00 00 3F",
      "    OEM Id.:             MTOO4032",
      "    Media descriptor:    $F8",
      "    Number of FATs:      2",
      "    Bytes per sector:    512",
      "    Sectors per cluster: 1",
      "    Sectors per head:    63",
      "    Heads per cylinder:  255",
      "    Total sectors:       64 197 ($00 00 FA C5)",
      "    Sectors per FAT:     249",
      "    BIOS Drive number:   $00",
      "    Serial number:       305 441 741",
      "    Volume label:        DOSDISK    ",
      "    System identifier:   FAT16   ",
      "  -----------------------------------------",
      "  Extended Partition found at $00 00 FB 04",
      "  Logical partitions at:",
      "    Log. Partition: 1 (Type: $0C)",
      "      Start: Cyl = 4 / Hd =   1 / Sec =  1",
      "      End:   Cyl = 12 / Hd = 254 / Sec = 63",
      "      Sectors: $00 00 00 3F - $00 02 34 8A)",
      "    Log. Partition: 2 (Type: $05)",
      "      Start: Cyl = 13 / Hd =   0 / Sec = 63",
      "      End:   Cyl = 15 / Hd = 254 / Sec = 63",
      "      Sectors: $00 02 35 07 - $00 00 BC 05)",
      "    Log. Partition: 3 (Type: $00)",
      "      Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "      End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "      Sectors: $00 00 00 00 - $00 00 00 00)",
      "    Log. Partition: 4 (Type: $00)",
      "      Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "      End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "      Sectors: $00 00 00 00 - $00 00 00 00)",
      "    -----------------------------------------",
      "    FAT Partition found at $00 00 FB 43",
      "      OEM Id.:             mkfs.fat",
      "      Media descriptor:    $F8",
      "      Number of FATs:      2",
      "      Bytes per sector:    512",
      "      Sectors per cluster: 1",
      "      Sectors per head:    63",
      "      Heads per cylinder:  255",
      "      Total sectors:       144 522 ($00 02 34 8A)",
      "      Sectors per FAT:     1112",
      "      BIOS Drive number:   $80",
      "      Serial number:       -844 418 030",
      "      Volume label:        DATA       ",
      "      System identifier:   FAT32   ",
      "    -----------------------------------------",
      "    Extended Partition found at $00 03 30 0B",
      "    Logical partitions at:",
      "      Log. Partition: 1 (Type: $07)",
      "        Start: Cyl = 13 / Hd =   1 / Sec =  1",
      "        End:   Cyl = 15 / Hd = 254 / Sec = 63",
      "        Sectors: $00 00 00 01 - $00 00 BC 04)",
      "      Log. Partition: 2 (Type: $00)",
      "        Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "        End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "        Sectors: $00 00 00 00 - $00 00 00 00)",
      "      Log. Partition: 3 (Type: $00)",
      "        Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "        End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "        Sectors: $00 00 00 00 - $00 00 00 00)",
      "      Log. Partition: 4 (Type: $00)",
      "        Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "        End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "        Sectors: $00 00 00 00 - $00 00 00 00)",
      "      -----------------------------------------",
      "      NTFS Partition found at $00 03 30 0C",
      "        OEM Id.:             NTFS    ",
      "        Media descriptor:    $F8",
      "        Bytes per sector:    512",
      "        Sectors per cluster: 8",
      "        Sectors per head:    63",
      "        Heads per cylinder:  255",
      "        Total sectors:       0 ($00 00 00 00)",
      "        Sectors per FAT:     8388736",
  };
  EXPECT_EQ(std::vector<std::string>(protocol.begin() + 2, protocol.end()), expected);

  // What matters most, said once more: the values mformat wrote, and where the walk found things.
  EXPECT_NE(std::find(protocol.begin(), protocol.end(), "    Total sectors:       64 197 ($00 00 FA C5)"), protocol.end());
  EXPECT_EQ(Findings(protocol), (std::vector<std::string>{
                                    "  FAT Partition found at $00 00 00 3F",           // 63
                                    "  Extended Partition found at $00 00 FB 04",      // 63 + 64 197
                                    "    FAT Partition found at $00 00 FB 43",         // 64 260 + 63
                                    "    Extended Partition found at $00 03 30 0B",    // sfdisk's second EBR
                                    "      NTFS Partition found at $00 03 30 0C",      // 208 908
                                }));

  // The screen: the same lines with LF, and the screen-only ones: after the
  // report the partitions as the table defines them, as sfdisk -l lists them.
  std::vector<std::string> screen = Lines(r.out, "\n");
  const std::vector<std::string> view = {
      "",
      "Partitions as the table defines them (sectors of 512 bytes):",
      "  Nr Boot       Start     Sectors   Start MiB    Size MiB  Id  Type",
      "   1  *            63       64197         0.0        31.3  06  FAT16",
      "   2            64260      192780        31.4        94.1  05  Extended",
      "   5            64323      144522        31.4        70.6  0C  W95 FAT32 (LBA)",
      "   6           208908       48132       102.0        23.5  07  HPFS/NTFS/exFAT",
  };
  ASSERT_GE(screen.size(), view.size() + 2);
  const auto viewAt = screen.end() - 2 - static_cast<long>(view.size());
  EXPECT_EQ(std::vector<std::string>(viewAt, screen.end() - 2), view);
  screen.erase(viewAt, screen.end() - 2);
  ASSERT_EQ(screen.size(), protocol.size() + 3);
  EXPECT_EQ(screen[2], "Int 13 extensions found");
  EXPECT_EQ(screen[screen.size() - 2], "Data saved to DISK.BIN");
  EXPECT_EQ(screen.back(), "Protocol saved to DISK.TXT");
  screen.erase(screen.begin() + 2);
  screen.resize(screen.size() - 2);
  EXPECT_EQ(screen, protocol);

  // The MBR, then the sectors of the steps in the order read; the walk's sectors are not in it.
  EXPECT_EQ(ReadAll(dir_ / "DISK.BIN"), SectorsOf(image_, {0, 63, 64260}));
}

// The file system is smaller than its partition, and the scan goes by the size in the boot sector,
// not by the table. It therefore lands at 63 + 63 945 = 64 008, 252 sectors short of the extended
// partition at 64 260.
TEST_F(MirkdaleE2e, RoundedFatLandsInTheGap) {
  MakeDosDisk("mkfs.fat");
  const auto r = Mirkdale({});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\n");
  // 32 000 KiB rounded down to 1015 tracks: step 2 reads 63 + 63 945, before the extended partition
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    Total sectors:       63 945 ($00 00 F9 C9)"), lines.end());
  // The list ends with the miss: the scan does not go on to the extended partition, although the
  // MBR names it.
  EXPECT_EQ(Findings(lines), (std::vector<std::string>{"  FAT Partition found at $00 00 00 3F",
                                                       "  No boot sector found at $00 00 FA 08"}));
  // A sector that was read but not recognised is saved all the same, so 64 008 is in the file.
  // Without a file name the output is called MIRKDALE, and without /p there is no protocol.
  EXPECT_EQ(ReadAll(dir_ / "MIRKDALE.BIN"), SectorsOf(image_, {0, 63, 64008}));
  EXPECT_FALSE(fs::exists(dir_ / "MIRKDALE.TXT"));
}

// Covers a disk with an unreadable sector and the ways to pick a disk by number.
TEST_F(MirkdaleE2e, PersistentReadErrorAndDiskChoice) {
  MakeDosDisk("mformat");
  // badsector: the error line once per step, at indent 0 in step 1
  auto r = Mirkdale({"/p"}, ",heads=255,sectors=63,badsector=63");
  // Read errors are reported in the output but do not change the exit code.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The four lines name the same sector because a failed read yields no size to advance by, so the
  // following steps try sector 63 again.
  EXPECT_EQ(Findings(Lines(ReadAll(dir_ / "MIRKDALE.TXT"), "\r\n")),
            (std::vector<std::string>{"Error reading sector $00 00 00 3F", "  Error reading sector $00 00 00 3F",
                                      "  Error reading sector $00 00 00 3F", "  Error reading sector $00 00 00 3F"}));
  // A sector that failed to read leaves no gap or filler in the file: the MBR is all it holds.
  EXPECT_EQ(ReadAll(dir_ / "MIRKDALE.BIN"), SectorsOf(image_, {0}));

  // "/d1" skips the character after the letter: disk 0; "/d:1" is disk 1 (here without a table)
  const std::string twoDisks = ",heads=255,sectors=63:" + (dir_ / "blank.img").string();
  // resize_file needs an existing file, so an empty one is created first. The added 8 MiB read as
  // zeros, which is why sector 63 of this disk holds no boot sector.
  std::ofstream(dir_ / "blank.img").close();
  fs::resize_file(dir_ / "blank.img", 8 << 20);
  r = Mirkdale({"/d1"}, twoDisks);
  // The cylinder count tells the disks apart: 16 belongs to the DOS image, so the digit in "/d1"
  // was not taken as the disk number.
  EXPECT_NE(r.out.find("Disk 0 - logical parameter:\n  Cylinders:     16\n"), std::string::npos) << r.out;
  r = Mirkdale({"/d:1"}, twoDisks);
  EXPECT_NE(r.out.find("Disk 1 - logical parameter:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  No boot sector found at $00 00 00 3F\n"), std::string::npos);
  // a disk that is not in the table
  r = Mirkdale({"/d:2"}, twoDisks);
  // A missing disk is not a failure for the exit code. The report says on standard output that the
  // format cannot be read, and the reason goes to standard error, with the BIOS drive number 0x80
  // + 2 = 0x82.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.ends_with("Error reading disk format\n")) << r.out;
  EXPECT_EQ(r.err, "mirkdale: no disk at BIOS drive 0x82: the disk table has 2 disks\n");
}

// The third table, at 263, leads back to the second, at 163. A walk that followed links without
// remembering the tables it had visited would go round for ever, so that the run ends at all is
// part of what is tested.
TEST_F(MirkdaleE2e, LoopOfTablesEnds) {
  MakeChain(0, true);
  const auto r = Mirkdale({"/p"}, "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> found = Findings(Lines(r.out, "\n"));
  // The table at $00 00 00 A3 is announced twice, the second time one level deeper, and just then
  // is the loop reported. The scan itself goes on afterwards: the last line is back at the indent
  // of a step.
  EXPECT_EQ(found, (std::vector<std::string>{
                       "  Extended Partition found at $00 00 00 3F",
                       "    No boot sector found at $00 00 00 40",
                       "    Extended Partition found at $00 00 00 A3",
                       "      No boot sector found at $00 00 00 A4",
                       "      Extended Partition found at $00 00 01 07",
                       "        No boot sector found at $00 00 01 08",
                       "        Extended Partition found at $00 00 00 A3",
                       "        Partition table at $00 00 00 A3 already walked: chain ends here",
                       // P moved by the sum (3 x 64 + 3 x 101) to 558: zeros there
                       "  No boot sector found at $00 00 02 2E",
                   }));
  EXPECT_TRUE(r.out.ends_with("Protocol saved to MIRKDALE.TXT\n"));
}

// A very long chain tests depth rather than layout: each table nests one level below the one
// before it, so a walk whose stack or indent grew without bound would fail here.
TEST_F(MirkdaleE2e, ChainOfTenThousandLogicalPartitions) {
  MakeChain(10000);
  const auto r = Mirkdale({"/p"}, "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Checked apart from the exit code so that an end by a signal, such as a stack overflow, is
  // named as such.
  EXPECT_EQ(r.signal, 0);
  const std::vector<std::string> lines = Lines(r.out, "\n");
  // One heading is printed per table, so the count proves that no link was skipped or walked
  // twice.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.ends_with("Logical partitions at:"); }),
            10000);
  EXPECT_EQ(lines.back(), "Protocol saved to MIRKDALE.TXT");
  // the last logical partition (63 + 9 999 x 64 + 1 = 640 000) at the deepest indent; then the
  // sum of the walk carries P past the end of the disk, so no further step reads
  const std::vector<std::string> protocol = Lines(ReadAll(dir_ / "MIRKDALE.TXT"), "\r\n");
  ASSERT_GE(protocol.size(), 2u);
  // The indent stops growing at 255 spaces; at two spaces a level, 10 000 tables would otherwise
  // need about 20 000. The address is 640 000 in hexadecimal.
  EXPECT_EQ(protocol.back(), std::string(255, ' ') + "No boot sector found at $00 09 C4 00");
  EXPECT_EQ(protocol[protocol.size() - 2], std::string(255, ' ') + std::string(41, '-'));
  // Just the MBR and the first table are saved: the thousands of tables met in the walk are
  // reported but not written to this file.
  EXPECT_EQ(ReadAll(dir_ / "MIRKDALE.BIN"), SectorsOf(image_, {0, 63}));
}

// Three kinds of file failure, told apart by the exit code and by the address in the message. The
// same image serves all three, and the order matters little, as each case uses its own file name.
TEST_F(MirkdaleE2e, FileErrors) {
  MakeChain(3);
  // a missing folder: DOS error 3, before the disk is touched
  auto r = Mirkdale({(dir_ / "nowhere" / "scan").string(), "/p"}, "");
  EXPECT_EQ(r.exitCode, 3);
  // The message is the whole output, not merely its end: no title or report line may come before
  // it.
  EXPECT_EQ(Lines(r.out, "\n"), std::vector<std::string>{"Runtime error 3 at 0000:0010."});

  // a folder in the way of the protocol: access denied, 5
  fs::create_directories(dir_ / "SCAN.TXT");
  // The given name is put in upper case before the extension is added, so "scan" meets the folder
  // SCAN.TXT created above.
  r = Mirkdale({"scan", "/p"}, "");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(r.out.ends_with("Runtime error 5 at 0000:0030.\n")) << r.out;

  // a full disk: 101, and the earlier files stay as they were
  std::ofstream(dir_ / "FULL.BIN") << "earlier binary";
  std::ofstream(dir_ / "FULL.TXT") << "earlier protocol";
  // The limit of 1000 bytes is less than two sectors (1024), so a file with the MBR and one more
  // sector cannot be completed.
  r = Mirkdale({"full", "/p"}, "", 1000);
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_TRUE(r.out.ends_with("Runtime error 101 at 0000:0020.\n")) << r.out;
  EXPECT_EQ(ReadAll(dir_ / "FULL.BIN"), "earlier binary");
  EXPECT_EQ(ReadAll(dir_ / "FULL.TXT"), "earlier protocol");
  // The test creates no name that begins with a dot, so such an entry would be a leftover of the
  // failed write.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// A disk named like any file the run would write (the binary, the protocol,
// the recovered image or one of its companions) stops the run before
// anything is written, and the disk stays as it was.
TEST_F(MirkdaleE2e, NeverWritesOverItsOwnDisk) {
  MakeChain(3);
  const struct {
    const char* disk;
    std::vector<std::string> args;
  } cases[] = {
      {"SCAN.BIN", {"scan"}},       {"SCAN.TXT", {"scan", "/p"}}, {"SCAN.MBR", {"scan", "/r"}},
      {"SCAN.EBR", {"scan", "/r"}}, {"SCAN.GPT", {"scan", "/r"}}, {"SCAN.BSR", {"scan", "/r"}},
  };
  const std::string before = ReadAll(image_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    const fs::path image = dir_ / c.disk;
    fs::rename(image_, image);
    image_ = image;
    const auto r = Mirkdale(c.args, "");
    EXPECT_EQ(r.exitCode, 73);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mirkdale: " + std::string(c.disk) + " is disk 0 of BIOS_DISKS; choose another file name\n");
    EXPECT_EQ(ReadAll(image_), before);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{c.disk});
  }
}

// A disk laid out by cylinders of 255 x 63 (the extended partition on a
// cylinder, each logical partition one track after its EBR) is aligned
// under the BIOS's 255 x 63 and under the geometry it derives from the
// disk's size; so is the table mirkdale /r builds from what it finds.
TEST_F(MirkdaleE2e, ACylinderAlignedDiskAndItsRecoveredTableHaveNoAlignmentNote) {
  MakeDosDisk("mkfs.fat");
  if (IsSkipped()) return;
  const char* unaligned = "neither on a cylinder boundary";
  for (const std::string geometry : {",heads=255,sectors=63", ""}) {
    SCOPED_TRACE("BIOS_DISKS settings: \"" + geometry + "\"");
    auto r = Mirkdale({"scan"}, geometry);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find(unaligned), std::string::npos) << r.out;
  }
  // The table lost: bytes 446 to 509 of sector 0 zeroed, the EBRs kept.
  {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(446);
    f.write(std::string(64, '\0').data(), 64);
  }
  for (const std::string geometry : {",heads=255,sectors=63", ""}) {
    SCOPED_TRACE("BIOS_DISKS settings: \"" + geometry + "\"");
    fs::remove(dir_ / "SCAN.MBR");
    fs::remove(dir_ / "SCAN.EBR");
    auto r = Mirkdale({"scan", "/r"}, geometry);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(fs::exists(dir_ / "SCAN.MBR")) << r.out;
    // The recovered image's findings, as vorstal shows them before it asks.
    e2e::RunOptions o;
    o.args = {"scan.mbr", "/restore"};
    o.env["BIOS_DISKS"] = image_.string() + geometry;  // never the machine's own disks
    o.stdinBytes = "n";
    o.workDir = dir_.string();
    const std::string disk = ReadAll(image_);
    r = e2e::Run(e2e::ProgramPath("vorstal"), o);
    EXPECT_NE(r.out.find("Confirm (Y/N)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(unaligned), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(image_), disk);
  }
}

TEST_F(MirkdaleE2e, UsageAndBadDiskTable) {
  std::string usage, help;
  for (const char* line : dos::MirkdaleUsage()) usage += std::string(line) + "\n";
  for (const std::string& line : dos::MirkdaleHelp()) help += line + "\n";
  for (const auto& args : {std::vector<std::string>{"/?"}, {"x", "-?"}, {"--help"}, {"x", "-h"}}) {
    const auto r = Mirkdale(args, ",heads=999");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, args.back().starts_with("-") && args.back() != "-?" ? help : usage);
  }
  const auto r = Mirkdale({}, ",heads=999");
  EXPECT_EQ(r.exitCode, 78);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("mirkdale: BIOS_DISKS")) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "MIRKDALE.BIN"));
}

// The cylinder field of an MBR entry ends at 1023, so for higher addresses the report has to
// compute the position from the sector number and ignore the stored bytes.
TEST_F(MirkdaleE2e, MbrEntriesFromCylinder1023OnComeFromTheLba) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk is needed";
  // 10 GiB, sparse: sfdisk writes FE FF FF where the address passes cylinder 1023
  std::ofstream(image_).close();
  fs::resize_file(image_, 10ull << 30);
  e2e::RunOptions o;
  o.args = {"-q", image_.string()};
  // The first partition fills the disk up to sector 1024 x 16 065 = 16 450 560, and the second
  // begins one track later, at cylinder 1024, head 1. The boundary thus falls exactly between the
  // two.
  o.stdinBytes = "label: dos\nunit: sectors\nstart=63, size=16450497, type=7\nstart=16450623, size=2000000, type=83\n";
  ASSERT_EQ(e2e::Run("/usr/sbin/sfdisk", o).exitCode, 0);
  // Confirms the premise: the table starts at byte 446, an entry has 16 bytes, and the start
  // address follows the boot indicator of the second one. If sfdisk stored something else here,
  // the lines compared below would prove nothing.
  ASSERT_EQ(SectorsOf(image_, {0}).substr(446 + 16 + 1, 3), "\xFE\xFF\xFF");

  const auto r = Mirkdale({});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\n");
  const auto mbr = std::find(lines.begin(), lines.end(), "Master boot record:");
  // Protects the slice at the end: a heading, a rule and two entries of four lines make 10. If the
  // heading is missing, the distance is 0 and the test stops here.
  ASSERT_GE(std::distance(mbr, lines.end()), 10);
  const std::vector<std::string> expected = {
      "  Log. Partition: 1 (Type: $07)",
      "    Start: Cyl = 0 / Hd =   1 / Sec =  1",
      // 63 + 16 450 497 - 1 = 16 450 559, the last sector of cylinder 1023
      "    End:   Cyl = 1023 / Hd = 254 / Sec = 63",
      "    Sectors: $00 00 00 3F - $00 FB 03 C1)",
      "  Log. Partition: 2 (Type: $83)",
      "    Start: Cyl = 1024 / Hd =   1 / Sec =  1",
      // 18 450 622 = (1148 x 255 + 127) x 63 + 1
      "    End:   Cyl = 1148 / Hd = 127 / Sec =  2",
      "    Sectors: $00 FB 04 3F - $00 1E 84 80)",
  };
  EXPECT_EQ(std::vector<std::string>(mbr + 2, mbr + 10), expected);
}

// The table check follows the report on the screen; the protocol is the report
// alone, byte for byte as mirkdale writes it without the check.
TEST_F(MirkdaleE2e, GptDiskNamedAfterTheReportOnTheScreenOnly) {
  if (!testkit::HaveTools({"/usr/sbin/sfdisk"})) GTEST_SKIP() << "sfdisk is needed";
  std::ofstream(image_).close();
  fs::resize_file(image_, 100 << 20);
  e2e::RunOptions o;
  o.args = {"-q", image_.string()};
  o.stdinBytes = "label: gpt\nsize=20M\n";
  ASSERT_EQ(e2e::Run("/usr/sbin/sfdisk", o).exitCode, 0);

  const auto r = Mirkdale({"gpt", "/p"}, "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> report = {
      "Disk 0 - physical parameter:",
      "  Cylinders:    203",
      "  Heads    :     16",
      "  Sectors  :     63",
      "Disk 0 - logical parameter:",
      "  Cylinders:    203",
      "  Heads    :     16",
      "  Sectors  :     63",
      "Total number of sectors: 204 624 ($00 03 1F 50)",
      "",
      "Master boot record:",
      "-----------------------------------------",
      "  Log. Partition: 1 (Type: $EE)",
      "    Start: Cyl = 0 / Hd =   0 / Sec =  2",
      "    End:   Cyl = 203 / Hd =   2 / Sec = 50",
      "    Sectors: $00 00 00 01 - $00 03 1F FF)",
      "  Log. Partition: 2 (Type: $00)",
      "    Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "    End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "    Sectors: $00 00 00 00 - $00 00 00 00)",
      "  Log. Partition: 3 (Type: $00)",
      "    Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "    End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "    Sectors: $00 00 00 00 - $00 00 00 00)",
      "  Log. Partition: 4 (Type: $00)",
      "    Start: Cyl = 0 / Hd =   0 / Sec =  0",
      "    End:   Cyl = 0 / Hd =   0 / Sec =  0",
      "    Sectors: $00 00 00 00 - $00 00 00 00)",
      "",
      "Scanned boot sectors:",
      "  -----------------------------------------",
      "  No boot sector found at $00 00 00 3F",
  };
  std::string protocol = ReadAll(dir_ / "GPT.TXT");
  const std::string head = "MIRKDALE";
  ASSERT_TRUE(protocol.starts_with(head));
  const std::string title = protocol.substr(0, protocol.find("\r\n"));
  std::string expected = title + "\r\n" + std::string(55, '=') + "\r\n";
  for (const std::string& line : report) expected += line + "\r\n";
  EXPECT_EQ(protocol, expected);

  // On the screen: the report, then the check with the BIOS's size, then the files.
  const std::vector<std::string> screen = Lines(r.out, "\n");
  const std::vector<std::string> after = {
      "",
      "Check of the partition table (disk size from the BIOS: 204 800 sectors):",
      "  Note: The disk holds a GUID partition table: entry 1 (type $EE) only protects it, and the disk's "
      "partitions are listed there, not in this table.",
      "Data saved to GPT.BIN",
      "Protocol saved to GPT.TXT",
  };
  // Between the check and the files: the GPT's partition (its GUIDs are sfdisk's random ones).
  const std::size_t gptLines = 5;
  ASSERT_EQ(screen.size(), 2 + 1 + report.size() + after.size() + gptLines);
  EXPECT_EQ(std::vector<std::string>(screen.begin() + 3, screen.begin() + 3 + static_cast<long>(report.size())), report);
  const auto check = screen.begin() + 3 + static_cast<long>(report.size());
  EXPECT_EQ(std::vector<std::string>(check, check + 3), std::vector<std::string>(after.begin(), after.begin() + 3));
  EXPECT_TRUE(check[4].starts_with("Partitions as the GUID partition table defines them (primary copy, disk GUID "))
      << check[4];
  EXPECT_EQ(check[6], "    1         2048         43007        20.0  Linux filesystem");
  EXPECT_EQ(std::vector<std::string>(screen.end() - 2, screen.end()), std::vector<std::string>(after.end() - 2, after.end()));
}

// The invalid disk table serves as a probe again: a run that got as far as reading it would end
// with 78 instead of the codes expected here.
TEST_F(MirkdaleE2e, LongOptions) {
  MakeChain(3);
  // an unknown one: a message on standard error, 64, nothing touched (not even BIOS_DISKS)
  std::ofstream(dir_ / "MIRKDALE.BIN") << "earlier";
  auto r = Mirkdale({"/p", "--xyz"}, ",heads=999");
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "mirkdale: unknown option --xyz (\"mirkdale --help\" lists the options)\n");
  // The valid /p before the unknown option must have no effect either: neither the old file is
  // replaced nor a protocol begun.
  EXPECT_EQ(ReadAll(dir_ / "MIRKDALE.BIN"), "earlier");
  EXPECT_FALSE(fs::exists(dir_ / "MIRKDALE.TXT"));

  r = Mirkdale({"--version"}, ",heads=999");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "mirkdale 2.0.0.0\n");
  // asked for beside --json, the version and the usage text are still on standard output
  r = Mirkdale({"--json", "--version"}, ",heads=999");
  EXPECT_EQ(r.out, "mirkdale 2.0.0.0\n");
  r = Mirkdale({"--json", "--help"}, ",heads=999");
  EXPECT_TRUE(r.out.starts_with("Calling: MIRKDALE")) << r.out;

  // --disk N and --disk=N, --protocol and --recover as /d:n, /p and /r
  const std::string twoDisks = ":" + image_.string();
  // The "1" has to be taken as the value of --disk, not as a file name: SCAN.TXT below shows that
  // "scan" kept that role. The heading of the search shows that --recover took effect.
  r = Mirkdale({"scan", "--disk", "1", "--protocol", "--recover"}, twoDisks);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Disk 1 - logical parameter:"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "SCAN.TXT"));
  EXPECT_NE(r.out.find("Search for lost partitions:"), std::string::npos);
  r = Mirkdale({"--disk=1"}, twoDisks);
  EXPECT_NE(r.out.find("Disk 1 - logical parameter:"), std::string::npos);
  // A value that is no number is refused as an unknown option is, with 64, and the message quotes
  // the text given; it does not fall back to disk 0.
  r = Mirkdale({"--disk=one"}, twoDisks);
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.err, "mirkdale: option --disk needs a disk number (0, 1, ...), not \"one\" (\"mirkdale --help\" lists the options)\n");
}

// An argument that is no option ("/save", "-help") must
// not cost the files of an earlier scan: they stay byte for byte, nothing is
// written, and standard error names the word. Without such files the scan runs
// as it always did; "-h" alone is the usage text.
TEST_F(MirkdaleE2e, IgnoredArgumentKeepsEarlierFiles) {
  MakeChain(3);
  const std::string before = "an earlier scan";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // what exists before
    std::string named;
  };
  const Case cases[] = {
      {{"scan", "/save", "/p"}, {"SCAN.BIN", "SCAN.TXT"}, "\"/save\""},
      {{"scan", "-help"}, {"SCAN.BIN"}, "\"-help\""},
      {{"scan", "-hx", "/p", "/"}, {"SCAN.TXT"}, "\"-hx\" and \"/\" are no options of mirkdale: "},
      {{"scan", "/x:1", "/r"}, {"SCAN.MBR"}, "\"/x:1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    for (const char* name : {"SCAN.BIN", "SCAN.TXT", "SCAN.MBR"}) fs::remove(dir_ / name);
    for (const std::string& name : c.files) std::ofstream(dir_ / name) << before;
    auto r = Mirkdale(c.args, "");
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kept"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    for (const std::string& name : c.files) EXPECT_EQ(ReadAll(dir_ / name), before) << name;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

    // the same words where no file would be replaced: the run of every day
    for (const std::string& name : c.files) fs::remove(dir_ / name);
    r = Mirkdale(c.args, "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(dir_ / "SCAN.BIN"), SectorsOf(image_, {0, 63, 385}));
  }
  for (const char* name : {"SCAN.BIN", "SCAN.TXT", "SCAN.MBR"}) fs::remove(dir_ / name);
  const auto r = Mirkdale({"scan", "-h"}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("Calling: MIRKDALE [<filename>] [/d:n] [/p] [/r]\n")) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "SCAN.BIN"));
}

// A disk aligned at 1 MiB, as Linux tools make it: the scan finds nothing at
// cylinder 0, head 1, so after the report the table's own view lists every
// partition, logical ones included, and says where to look instead. The
// protocol holds the report alone.
TEST_F(MirkdaleE2e, AlignedDiskListsTheTablesPartitions) {
  if (!testkit::HaveTools({"/usr/sbin/sfdisk"})) GTEST_SKIP() << "sfdisk is needed";
  std::ofstream(image_).close();
  fs::resize_file(image_, 64 << 20);
  e2e::RunOptions o;
  o.args = {"-q", image_.string()};
  o.stdinBytes = "label: dos\nstart=2048, size=16M, type=83, bootable\nstart=34816, type=5\n"
                 "start=36864, size=8M, type=83\nstart=55296, size=4M, type=82\n";
  ASSERT_EQ(e2e::Run("/usr/sbin/sfdisk", o).exitCode, 0);
  const auto r = Mirkdale({"/p"}, "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> screen = Lines(r.out, "\n");
  const std::vector<std::string> view = {
      "",
      "Partitions as the table defines them (sectors of 512 bytes):",
      "  Nr Boot       Start     Sectors   Start MiB    Size MiB  Id  Type",
      "   1  *          2048       32768         1.0        16.0  83  Linux",
      "   2            34816       96256        17.0        47.0  05  Extended",
      "   5            36864       16384        18.0         8.0  83  Linux",
      "   6            55296        8192        27.0         4.0  82  Linux swap / Solaris",
      "  The scan above looks at cylinder 0, head 1 (sector 63) only; the first partition starts at sector 2048. "
      "mirkdale /r searches the whole disk.",
  };
  const auto at = std::search(screen.begin(), screen.end(), view.begin(), view.end());
  ASSERT_NE(at, screen.end()) << r.out;
  EXPECT_EQ(at + static_cast<long>(view.size()), screen.end() - 2);  // then the files
  EXPECT_EQ(Findings(screen), std::vector<std::string>{"  No boot sector found at $00 00 00 3F"});
  const std::string protocol = ReadAll(dir_ / "MIRKDALE.TXT");
  EXPECT_TRUE(protocol.ends_with("  No boot sector found at $00 00 00 3F\r\n"));
  EXPECT_EQ(protocol.find("Partitions as the table"), std::string::npos);
}
