// vorstal run as a user runs it, on disk images made by sfdisk.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "mbr/mbrimage.h"
#include "testkit/runprogram.h"
#include "testkit/terminalsession.h"
#include "testkit/testkit.h"
#include "vorstal/mbrsaver.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class VorstalE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    image_ = dir_ / "disk.img";
    MakeImage(image_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A sparse 64 MiB image with, by default, two primary partitions, as sfdisk writes them.
  static void MakeImage(const fs::path& p,
                        const std::string& script = "label: dos\nstart=2048, size=40960, type=c, bootable\n"
                                                    "start=43008, type=83\n") {
    std::ofstream(p).close();
    fs::resize_file(p, 64 << 20);
    e2e::RunOptions o;
    o.args = {"--quiet", p.string()};
    o.stdinBytes = script;
    const auto r = e2e::Run(e2e::SystemTool("sfdisk"), o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // What sfdisk reads from an image, with the image's path as "DISK".
  static std::string Dump(const fs::path& p) {
    e2e::RunOptions o;
    o.args = {"--dump", p.string()};
    auto r = e2e::Run(e2e::SystemTool("sfdisk"), o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (std::size_t at; (at = r.out.find(p.string())) != std::string::npos;) r.out.replace(at, p.string().size(), "DISK");
    return r.out;
  }

  e2e::RunOptions Options(std::vector<std::string> args, const std::string& settings = "", std::string keys = "") {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = image_.string() + settings;  // never the machine's own disks
    o.stdinBytes = std::move(keys);
    o.workDir = dir_.string();
    return o;
  }

  e2e::RunResult Vorstal(std::vector<std::string> args, const std::string& settings = "", std::string keys = "",
                         std::optional<rlim_t> fileLimit = std::nullopt) {
    e2e::RunOptions o = Options(std::move(args), settings, std::move(keys));
    o.fileSizeLimit = fileLimit;
    return e2e::Run(e2e::ProgramPath("vorstal"), o);
  }

  // DISK1.MBR saved from the disk, with its sector's first byte changed so
  // that a restore changes the disk.
  void SaveChangedImage(const std::string& settings = "") {
    ASSERT_EQ(Vorstal({"disk1"}, settings).exitCode, 0);
    std::string image = ReadAll(dir_ / "DISK1.MBR");
    image[8] = 'T';
    WriteAll(dir_ / "DISK1.MBR", image);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Mbr() const { return ReadAll(image_, 512); }

  testkit::ScratchFolder scratch_{"vorstal-e2e"};
  fs::path dir_;
  fs::path image_;
};

TEST_F(VorstalE2e, SavesGeometryAndSector) {
  const auto r = Vorstal({"disk1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Int 13 extensions found\n"
            "Disk 0 - physical parameter:\n  Cylinders:    130\n  Heads    :     16\n  Sectors  :     63\n"
            "Disk 0 - logical parameter:\n  Cylinders:    130\n  Heads    :     16\n  Sectors  :     63\n"
            "MBR saved to DISK1.MBR\n");
  const std::string saved = ReadAll(dir_ / "DISK1.MBR");
  ASSERT_EQ(saved.size(), 520u);
  EXPECT_EQ(saved.substr(0, 8), std::string("\x82\0\x10\0\x3F\0\0\x02", 8));
  EXPECT_EQ(saved.substr(8), Mbr());
  EXPECT_EQ(static_cast<uint8_t>(saved[8 + 510]), 0x55);  // sfdisk's signature came along
  EXPECT_EQ(r.err, "");
}

TEST_F(VorstalE2e, WithoutExtensionsOnlyTheLogicalBlock) {
  const auto r = Vorstal({"/d:0", "x.bak"}, ",noext");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "Int 13 extensions not found\n"
            "Disk 0 - logical parameter:\n  Cylinders:    129\n  Heads    :     16\n  Sectors  :     63\n"
            "MBR saved to X.BAK\n");
  EXPECT_EQ(ReadAll(dir_ / "X.BAK").substr(0, 2), std::string("\x81\0", 2));
}

TEST_F(VorstalE2e, DefaultNameAndPaths) {
  fs::create_directories(dir_ / "backups");
  EXPECT_EQ(Vorstal({}).exitCode, 0);
  EXPECT_TRUE(fs::exists(dir_ / "Save.mbr"));
  const auto r = Vorstal({(dir_ / "backups" / "disk1").string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(fs::exists(dir_ / "backups" / "DISK1.MBR"));
  EXPECT_NE(r.out.find("MBR saved to " + (dir_ / "backups" / "DISK1.MBR").string() + "\n"), std::string::npos);
  // A name with control codes is shown with their glyphs, never as the codes.
  const auto odd = Vorstal({"a\x1b[2Jb"});
  EXPECT_EQ(odd.exitCode, 0);
  EXPECT_EQ(odd.out.find('\x1b'), std::string::npos);
  EXPECT_NE(odd.out.find("MBR saved to A\u2190[2JB.MBR"), std::string::npos);
}

TEST_F(VorstalE2e, RestoreWritesTheSectorBack) {
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  const std::string original = Mbr();
  // Wipe the table, then restore it.
  std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
  f.write(std::string(512, '\0').data(), 512);
  f.close();
  const auto r = Vorstal({"disk1", "/restore"}, "", "y");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Restore MBR to DISK1.MBR - Confirm (Y/N):YES\n"
                       "Previous MBR saved to DISK1.UND\n"
                       "MBR successfully restored!\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Mbr(), original);
}

TEST_F(VorstalE2e, RestoreFindsTheFileWithoutRegardToCase) {
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  const std::string original = Mbr();
  // orvane's save dialog adds a lower-case extension to a typed name.
  fs::rename(dir_ / "DISK1.MBR", dir_ / "Disk1.mbr");
  std::fstream(image_, std::ios::in | std::ios::out | std::ios::binary).write(std::string(512, '\0').data(), 512);
  auto r = Vorstal({"disk1", "/restore"}, "", "y");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Restore MBR to Disk1.mbr - Confirm (Y/N):YES\n"), std::string::npos) << r.out;
  EXPECT_EQ(Mbr(), original);

  // Two names that differ only in case: DOS could not tell them apart, so neither is taken.
  fs::copy_file(dir_ / "Disk1.mbr", dir_ / "disk1.MBR");
  r = Vorstal({"disk1", "/restore"}, "", "y");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("Restore MBR to DISK1.MBR - Confirm (Y/N):YES\nRuntime error 2 at"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("several files differ from it only in case"), std::string::npos) << r.err;
  EXPECT_EQ(Mbr(), original);
}

TEST_F(VorstalE2e, AnswersAndGeometryMismatch) {
  // Saved under another BIOS geometry, so the header does not match.
  ASSERT_EQ(Vorstal({"other"}, ",heads=255,sectors=63").exitCode, 0);
  std::string image = ReadAll(dir_ / "OTHER.MBR");
  image[8] = 'X';
  WriteAll(dir_ / "OTHER.MBR", image);
  const std::string before = Mbr();

  for (const char* keys : {"n", "", "yn", "y"}) {
    const auto r = Vorstal({"other", "/restore"}, "", keys);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Mbr(), before) << "keys: " << keys;
    if (keys[0] == 'y') {
      // The line after the mismatch names the fields that differ.
      EXPECT_NE(r.out.find("The saved MBR does not match the characteristics of Drive 0!\n"
                           "Saved MBR: cylinders 8, heads 255; Drive 0: cylinders 130, heads 16\n"
                           "Restore anyway - Confirm (Y/N): NO\n"),
                std::string::npos)
          << r.out;
    } else {
      EXPECT_NE(r.out.find("Confirm (Y/N):NO\n"), std::string::npos);
    }
  }
  const auto r = Vorstal({"other", "/restore"}, "", "yY");
  EXPECT_NE(r.out.find("Restore anyway - Confirm (Y/N): YES\nPrevious MBR saved to OTHER.UND\n"
                       "MBR successfully restored!\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Mbr()[0], 'X');
}

TEST_F(VorstalE2e, FileErrorsEndWithTheRuntimeErrorReport) {
  const std::string before = Mbr();
  WriteAll(dir_ / "SHORT.MBR", std::string(300, 'x'));
  fs::create_directories(dir_ / "folder");
  WriteAll(dir_ / "RO.MBR", "a backup made read-only");
  fs::permissions(dir_ / "RO.MBR", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const struct {
    std::vector<std::string> args;
    std::string keys;
    int code;
    std::string report;
  } cases[] = {
      {{"short", "/restore"}, "y", 100, "Runtime error 100 at 0000:0050.\n"},
      {{"missing", "/restore"}, "y", 2, "Runtime error 2 at 0000:0040.\n"},
      {{"nofolder/x", "/restore"}, "y", 3, "Runtime error 3 at 0000:0040.\n"},
      {{"nofolder/x"}, "", 3, "Runtime error 3 at 0000:0010.\n"},
      {{"ro"}, "", 5, "Runtime error 5 at 0000:0010.\n"},
      {{"folder/"}, "", 0, ""},  // saves as folder/.MBR: a name of its own
  };
  for (const auto& c : cases) {
    const auto r = Vorstal(c.args, "", c.keys);
    EXPECT_EQ(r.exitCode, c.code) << c.args[0];
    if (c.code != 0) {
      EXPECT_TRUE(r.out.ends_with(c.report)) << r.out;
      EXPECT_NE(r.err.find("vorstal: "), std::string::npos);
    }
  }
  EXPECT_EQ(Mbr(), before);
  EXPECT_EQ(ReadAll(dir_ / "RO.MBR"), "a backup made read-only");
}

TEST_F(VorstalE2e, FullDiskKeepsTheEarlierFile) {
  WriteAll(dir_ / "DISK1.MBR", "the earlier backup");
  // A file size limit makes the write fail the way a full disk does.
  const auto r = Vorstal({"disk1"}, "", "", 100);
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_TRUE(r.out.ends_with("Runtime error 101 at 0000:0020.\n")) << r.out;
  EXPECT_EQ(ReadAll(dir_ / "DISK1.MBR"), "the earlier backup");
  // The earlier backup was kept under its own name before the write; no temporary left.
  EXPECT_EQ(ReadAll(dir_ / "DISK1.M01"), "the earlier backup");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

TEST_F(VorstalE2e, DiskFailures) {
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  const std::string before = Mbr();
  std::string image = ReadAll(dir_ / "DISK1.MBR");
  image[9] = 'X';
  WriteAll(dir_ / "DISK1.MBR", image);

  // A disk that refuses the write, and one that loses it: never the success line.
  for (const char* s : {",readonly", ",failwrite", ",dropwrite"}) {
    const auto r = Vorstal({"disk1", "/restore"}, s, "y");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.ends_with("Previous MBR saved to DISK1.UND\nError writing MBR to disk!\n")) << s << r.out;
    EXPECT_TRUE(r.err.ends_with("; the previous MBR is saved in DISK1.UND\n")) << s << r.err;
    EXPECT_EQ(ReadAll(dir_ / "DISK1.UND").substr(8), before) << s;
  }
  EXPECT_EQ(Vorstal({"disk1", "/restore"}, ",dropwrite", "y").err,
            "vorstal: the MBR read back from drive 0 differs from the one written; "
            "the previous MBR is saved in DISK1.UND\n");
  const auto bad = Vorstal({"disk2"}, ",badsector=0");
  EXPECT_TRUE(bad.out.ends_with("Error reading boot sector\n"));
  EXPECT_FALSE(fs::exists(dir_ / "DISK2.MBR"));
  for (const char* s : {",failparams", ",noext,failparams"}) {
    const auto r = Vorstal({"disk2"}, s);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.ends_with("Error reading disk format\n"));
  }
  // "/d:1" with one disk in the table: there is no such drive.
  EXPECT_TRUE(Vorstal({"/d:1", "disk2"}).out.ends_with("Error reading disk format\n"));
  EXPECT_FALSE(fs::exists(dir_ / "DISK2.MBR"));
  EXPECT_EQ(Mbr(), before);
}

TEST_F(VorstalE2e, DiskTableProblems) {
  // Malformed: refused before any disk is touched.
  e2e::RunOptions o;
  o.env["BIOS_DISKS"] = image_.string() + ",heads=300";
  o.workDir = dir_.string();
  o.args = {"disk1"};
  auto r = e2e::Run(e2e::ProgramPath("vorstal"), o);
  EXPECT_EQ(r.exitCode, 78);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorstal: BIOS_DISKS entry 0 \"" + image_.string() +
                       ",heads=300\": heads= needs a number from 1 to 255\n");
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.MBR"));

  // A disk that cannot be opened: the BIOS error on screen, the reason on stderr.
  o.env["BIOS_DISKS"] = (dir_ / "gone.img").string();
  r = e2e::Run(e2e::ProgramPath("vorstal"), o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.ends_with("Error reading disk format\n"));
  EXPECT_EQ(r.err, "vorstal: cannot open " + (dir_ / "gone.img").string() + ": No such file or directory\n");
  // Into one pipe, as "vorstal 2>&1 | less" shows it: the reason stands where it arose.
  o.mergeStderr = true;
  r = e2e::Run(e2e::ProgramPath("vorstal"), o);
  EXPECT_EQ(r.out, "Int 13 extensions found\nvorstal: cannot open " + (dir_ / "gone.img").string() +
                       ": No such file or directory\nError reading disk format\n");
}

TEST_F(VorstalE2e, NeverSavesOverItsOwnDisk) {
  // An image named as DOS names the file: saving into it would replace the disk.
  const fs::path image = dir_ / "DISK.IMG";
  fs::rename(image_, image);
  image_ = image;
  const std::string before = ReadAll(image_);
  const auto r = Vorstal({"disk.img"});
  EXPECT_EQ(r.exitCode, 73);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorstal: DISK.IMG is disk 0 of BIOS_DISKS; choose another file name\n");
  EXPECT_EQ(ReadAll(image_), before);
  // Nor is it read as an image to restore: its own bytes 8 to 519 would become
  // its MBR. The file is found as the restore finds it, without regard to case.
  for (const char* imageName : {"DISK.IMG", "disk.img"}) {
    fs::rename(image_, dir_ / imageName);
    image_ = dir_ / imageName;
    const auto restore = Vorstal({"disk.img", "/restore"}, "", "yy");
    EXPECT_EQ(restore.exitCode, 73) << imageName;
    EXPECT_EQ(restore.out, "") << imageName;
    EXPECT_EQ(restore.err,
              "vorstal: " + std::string(imageName) + " is disk 0 of BIOS_DISKS; choose another file name\n");
    EXPECT_EQ(ReadAll(image_), before) << imageName;
  }
  // Nor is the undo file of a restore ever a disk.
  fs::rename(image_, dir_ / "DISK1.UND");
  image_ = dir_ / "DISK1.UND";
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  const auto restore = Vorstal({"disk1", "/restore"}, "", "yy");
  EXPECT_EQ(restore.exitCode, 73);
  EXPECT_EQ(restore.err, "vorstal: DISK1.UND is disk 0 of BIOS_DISKS; choose another file name\n");
  EXPECT_EQ(ReadAll(image_), before);

  // Nor any companion a run writes: the chain, GPT and boot-sector files of
  // the image, the undo file's, the redo file and its companion.
  const struct {
    const char* disk;
    std::vector<std::string> args;
  } companions[] = {
      {"DISK2.EBR", {"disk2"}},
      {"DISK2.GPT", {"disk2"}},
      {"DISK2.BSR", {"disk2"}},
      {"DISK1.UND.EBR", {"disk1", "/restore"}},
      {"DISK1.RED", {"disk1.und", "/restore"}},
      {"DISK1.RED.EBR", {"disk1.und", "/restore"}},
  };
  fs::rename(image_, dir_ / "disk.img");
  image_ = dir_ / "disk.img";
  ASSERT_EQ(Vorstal({"disk1.und"}).exitCode, 0);  // an undo file to restore from
  for (const auto& c : companions) {
    SCOPED_TRACE(c.disk);
    fs::rename(image_, dir_ / c.disk);
    image_ = dir_ / c.disk;
    const auto files = Files();
    const auto r = Vorstal(c.args, "", "yy");
    EXPECT_EQ(r.exitCode, 73);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorstal: " + std::string(c.disk) + " is disk 0 of BIOS_DISKS; choose another file name\n");
    EXPECT_EQ(ReadAll(image_), before);
    EXPECT_EQ(Files(), files);
  }
}

TEST_F(VorstalE2e, UsageText) {
  for (const auto& args : {std::vector<std::string>{"/?"}, {"disk1", "/restore", "/?"}, {"-?"}}) {
    const auto r = Vorstal(args, ",failparams");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("Calling: VORSTAL [<filename>] [/restore] [/d:n]\n")) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11);
  }
  std::string help;
  for (const std::string& line : dos::VorstalUsage(true)) help += line + "\n";
  for (const auto& args : {std::vector<std::string>{"--help"}, {"disk1", "-h"}}) {
    const auto r = Vorstal(args, ",failparams");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, help);
  }
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.MBR"));
}

TEST_F(VorstalE2e, OneKeyAtATerminalWithoutEnter) {
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  std::string image = ReadAll(dir_ / "DISK1.MBR");
  image[8] = 'T';
  WriteAll(dir_ / "DISK1.MBR", image);
  e2e::RunOptions o;
  o.args = {"disk1", "/restore"};
  o.env["BIOS_DISKS"] = image_.string();
  o.workDir = dir_.string();
  o.terminal = true;
  o.stdinBytes = "y";  // no Enter follows
  const auto r = e2e::Run(e2e::ProgramPath("vorstal"), o);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Confirm (Y/N):YES"), std::string::npos) << r.out;  // the "y" itself is not echoed
  EXPECT_NE(r.out.find("MBR successfully restored!"), std::string::npos);
  EXPECT_EQ(Mbr()[0], 'T');

  // Another geometry: two questions. Keys typed beyond the first answer ("yy"
  // at once) do not answer the second, and neither do an arrow key's bytes.
  std::string other = ReadAll(dir_ / "DISK1.MBR");
  other[0] = 'G';
  other[8] = 'A';
  WriteAll(dir_ / "DISK1.MBR", other);
  o.terminalKeys = {"yy"};
  o.timeoutMs = 1500;
  const auto typedAhead = e2e::Run(e2e::ProgramPath("vorstal"), o);
  EXPECT_EQ(typedAhead.signal, SIGKILL);  // still waiting for its second key
  EXPECT_NE(typedAhead.out.find("Restore anyway - Confirm (Y/N): "), std::string::npos) << typedAhead.out;
  EXPECT_EQ(typedAhead.out.find("MBR successfully restored!"), std::string::npos);
  o.terminalKeys = {"y", "\x1b[Ay"};
  o.timeoutMs = 20000;  // this run ends by itself, after flushes that a busy disk may make slow
  const auto arrow = e2e::Run(e2e::ProgramPath("vorstal"), o);
  EXPECT_NE(arrow.out.find("Restore anyway - Confirm (Y/N): NO"), std::string::npos) << arrow.out;
  EXPECT_EQ(Mbr()[0], 'T');
}

TEST_F(VorstalE2e, KeysTypedBeforeAQuestionNeverAnswerIt) {
  // Saved under another geometry: the restore asks twice.
  SaveChangedImage(",heads=255,sectors=63");
  const std::string before = Mbr();
  e2e::RunOptions o = Options({"disk1", "/restore"});
  {
    e2e::TerminalSession session(e2e::ProgramPath("vorstal"), o, "y");  // before the program has even started
    ASSERT_TRUE(session.WaitFor("Confirm (Y/N):"));
    session.Type("n");
    const auto r = session.Finish();
    EXPECT_NE(r.out.find("Restore MBR to DISK1.MBR - Confirm (Y/N):NO"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("YES"), std::string::npos) << r.out;
  }
  // Keys typed before the later questions: typedahead_test.cpp, which types
  // them at a known moment inside the run.
  EXPECT_EQ(Mbr(), before);
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.UND"));
}

TEST_F(VorstalE2e, TheUndoFileBringsBackTheTableOfBefore) {
  // An image file with another table, saved from a disk of the same size.
  const fs::path other = dir_ / "other.img";
  MakeImage(other, "label: dos\nlabel-id: 0x12345678\nstart=4096, size=8192, type=7\n");
  e2e::RunOptions save = Options({"disk1"});
  save.env["BIOS_DISKS"] = other.string();
  ASSERT_EQ(e2e::Run(e2e::ProgramPath("vorstal"), save).exitCode, 0);
  const std::string dumpBefore = Dump(image_);
  const std::string sectorBefore = Mbr();

  auto r = Vorstal({"disk1", "/restore"}, "", "y");
  ASSERT_NE(r.out.find("Previous MBR saved to DISK1.UND\nMBR successfully restored!\n"), std::string::npos) << r.out;
  EXPECT_EQ(Dump(image_), Dump(other));
  const std::string undo = ReadAll(dir_ / "DISK1.UND");
  EXPECT_EQ(undo, ReadAll(dir_ / "DISK1.MBR").substr(0, 8) + sectorBefore);  // the disk's header and sector

  // Restoring the undo file undoes the restore. The sector it replaces goes to
  // the RED file: the UND file it restores from stays as it was, so a failed
  // write could not lose it.
  r = Vorstal({"disk1.und", "/restore"}, "", "y");
  ASSERT_NE(r.out.find("Restore MBR to DISK1.UND - Confirm (Y/N):YES\nPrevious MBR saved to DISK1.RED\n"
                       "MBR successfully restored!\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Dump(image_), dumpBefore);
  EXPECT_EQ(ReadAll(dir_ / "DISK1.UND"), undo);
  EXPECT_EQ(ReadAll(dir_ / "DISK1.RED"), ReadAll(dir_ / "DISK1.MBR"));
}

TEST_F(VorstalE2e, AnUndoFileThatCannotBeWrittenLeavesTheDiskUntouched) {
  SaveChangedImage();
  const std::string before = ReadAll(image_);
  const auto files = Files();

  // A full disk (a file size limit fails the write as one does).
  auto r = Vorstal({"disk1", "/restore"}, "", "y", 100);
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_TRUE(r.out.ends_with("Confirm (Y/N):YES\nRuntime error 101 at 0000:0020.\n")) << r.out;
  EXPECT_EQ(ReadAll(image_), before);
  EXPECT_EQ(Files(), files);  // neither the undo file nor a temporary one

  // An undo file that its owner has made read-only is never replaced.
  WriteAll(dir_ / "DISK1.UND", "an earlier undo file");
  fs::permissions(dir_ / "DISK1.UND", fs::perms::owner_read);
  r = Vorstal({"disk1", "/restore"}, "", "y");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(r.out.ends_with("Runtime error 5 at 0000:0010.\n")) << r.out;
  EXPECT_EQ(ReadAll(image_), before);
  EXPECT_EQ(ReadAll(dir_ / "DISK1.UND"), "an earlier undo file");
  fs::remove(dir_ / "DISK1.UND");

  // A read-only folder, with a disk that the program could write.
  fs::create_directories(dir_ / "ro");
  fs::rename(dir_ / "DISK1.MBR", dir_ / "ro" / "DISK1.MBR");
  fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(image_, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(dir_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);  // a way in
  // The program from a folder that user reaches, wherever the build lies.
  fs::create_directories(dir_ / "prog");
  fs::permissions(dir_ / "prog", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string vorstal = e2e::CopyProgramInto("vorstal", dir_ / "prog");
  e2e::RunOptions o = Options({"ro/disk1", "/restore"}, "", "y");
  o.unprivileged = true;
  r = e2e::Run(vorstal, o);
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with("Runtime error 5 at 0000:0010.\n")) << r.out;
  EXPECT_NE(r.err.find("cannot create ro/DISK1.UND: Permission denied"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(image_), before);
  fs::permissions(dir_ / "ro", fs::perms::owner_all);
}

TEST_F(VorstalE2e, AGuidPartitionTableIsHiddenOnlyAfterAQuestion) {
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  MakeImage(image_, "label: gpt\nstart=2048, size=8192, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n");
  const std::string gpt = ReadAll(image_);
  // The line stands with the findings before the first question, and its
  // question is the first after it.
  const std::string asked =
      "Drive 0 holds a GUID partition table, which the saved MBR would hide!\nRestore MBR to DISK1.MBR - Confirm "
      "(Y/N):YES\nRestore anyway - Confirm (Y/N): ";

  auto r = Vorstal({"disk1", "/restore"}, "", "yn");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.ends_with(asked + "NO\n")) << r.out;
  EXPECT_EQ(ReadAll(image_), gpt);
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.UND"));
  EXPECT_NE(Dump(image_).find("label: gpt"), std::string::npos);

  // Without the header at LBA 1 the protective entry alone still tells.
  std::fstream(image_, std::ios::in | std::ios::out | std::ios::binary).seekp(512).write("EFI TRAP", 8);
  r = Vorstal({"disk1", "/restore"}, "", "yy");
  EXPECT_NE(r.out.find(asked + "YES\nPrevious MBR saved to DISK1.UND\nMBR successfully restored!\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(Dump(image_).find("label: dos"), std::string::npos);
}

TEST_F(VorstalE2e, AnUnreadableSectorOneIsTakenForAGuidPartitionTable) {
  SaveChangedImage();
  const std::string before = ReadAll(image_);
  const std::string asked = "Sector 1 of drive 0 cannot be read: it may hold a GUID partition table, which the saved "
                            "MBR would hide!\nRestore MBR to DISK1.MBR - Confirm (Y/N):YES\nRestore anyway - Confirm "
                            "(Y/N): ";
  auto r = Vorstal({"disk1", "/restore"}, ",badsector=1", "yn");
  EXPECT_TRUE(r.out.ends_with(asked + "NO\n")) << r.out;
  EXPECT_EQ(ReadAll(image_), before);
  r = Vorstal({"disk1", "/restore"}, ",badsector=1", "yy");
  EXPECT_TRUE(r.out.ends_with(asked + "YES\nPrevious MBR saved to DISK1.UND\nMBR successfully restored!\n")) << r.out;
  EXPECT_EQ(Mbr()[0], 'T');
}

// A word that was no option keeps an existing file: the user most likely
// meant an option ("/Restore" for "/restore"), and the save would replace
// the backup with the disk's present sector.
TEST_F(VorstalE2e, AnIgnoredOptionKeepsAnExistingFile) {
  ASSERT_EQ(Vorstal({"good"}).exitCode, 0);
  const std::string good = ReadAll(dir_ / "GOOD.MBR");
  std::fstream(image_, std::ios::in | std::ios::out | std::ios::binary).write(std::string(512, '\0').data(), 512);
  for (const char* word : {"/Restore", "/restor", "-help", "-hx"}) {
    const auto r = Vorstal({"good", word});
    EXPECT_EQ(r.exitCode, 64) << word;
    EXPECT_EQ(r.out, "") << word;
    EXPECT_EQ(r.err, "vorstal: " + std::string(word) +
                         " is not an option; GOOD.MBR already exists and is kept (a restore is \"/restore\"; "
                         "\"vorstal --help\" lists the options)\n");
    EXPECT_EQ(ReadAll(dir_ / "GOOD.MBR"), good) << word;
  }
  EXPECT_FALSE(fs::exists(dir_ / "GOOD.UND"));
  // The chain file beside it is half of a backup too.
  WriteAll(dir_ / "HALF.EBR", "a chain file");
  EXPECT_EQ(Vorstal({"half", "/Restore"}).err,
            "vorstal: /Restore is not an option; HALF.EBR already exists and is kept (a restore is \"/restore\"; "
            "\"vorstal --help\" lists the options)\n");
  EXPECT_FALSE(fs::exists(dir_ / "HALF.MBR"));
  // Where there is no such file nothing is lost: the save goes on as it always did.
  const auto r = Vorstal({"new", "/Restore"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.ends_with("MBR saved to NEW.MBR\n")) << r.out;
  // "-h" alone is the usage text, and nothing is written.
  const auto files = Files();
  const auto usage = Vorstal({"good", "-h"});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_TRUE(usage.out.starts_with("Calling: VORSTAL [<filename>] [/restore [/table] [/code]] [/d:n]\n"))
      << usage.out;
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(ReadAll(dir_ / "GOOD.MBR"), good);
}

// Another user's file that its owner may write is not called read-only.
TEST_F(VorstalE2e, AnotherUsersFileIsNamedSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  WriteAll(dir_ / "THEIRS.MBR", "another user's backup");
  fs::permissions(dir_ / "THEIRS.MBR", fs::perms(0644));
  fs::permissions(dir_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);  // a way in
  fs::permissions(image_, fs::perms(0644));
  // The program from a folder that user reaches, wherever the build lies.
  fs::create_directories(dir_ / "prog");
  fs::permissions(dir_ / "prog", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string vorstal = e2e::CopyProgramInto("vorstal", dir_ / "prog");
  e2e::RunOptions o = Options({"theirs"});
  o.unprivileged = true;
  const auto r = e2e::Run(vorstal, o);
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  // The earlier backup cannot even be kept beside it: nothing is replaced.
  EXPECT_NE(r.err.find("cannot keep THEIRS.MBR as THEIRS.M01: Permission denied"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(dir_ / "THEIRS.MBR"), "another user's backup");
}

TEST_F(VorstalE2e, TableAndCodeChangeExactlyTheirBytes) {
  // The image file differs from the disk everywhere: its geometry, boot code,
  // disk signature and table.
  const fs::path other = dir_ / "other.img";
  MakeImage(other, "label: dos\nlabel-id: 0x12345678\nstart=4096, size=8192, type=7\n");
  e2e::RunOptions save = Options({"disk1"});
  save.env["BIOS_DISKS"] = other.string() + ",heads=255,sectors=63";
  ASSERT_EQ(e2e::Run(e2e::ProgramPath("vorstal"), save).exitCode, 0);
  std::string file = ReadAll(dir_ / "DISK1.MBR");
  std::fill_n(file.begin() + 8, 440, '\xCC');
  WriteAll(dir_ / "DISK1.MBR", file);
  const std::string sector = file.substr(8);
  const std::string disk = ReadAll(image_, 1 << 20);
  ASSERT_NE(disk.substr(440, 6), sector.substr(440, 6));

  const struct {
    std::vector<std::string> options;
    std::string keys;  // the table is compared with the geometry, the code alone is not
    bool code, table;
  } cases[] = {
      {{"/table"}, "yy", false, true},
      {{"/code"}, "y", true, false},
      {{"--code", "-table"}, "yy", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.front());
    WriteAll(image_, disk);
    fs::resize_file(image_, 64 << 20);
    std::vector<std::string> args{"disk1", "--restore"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = Vorstal(args, "", c.keys);
    ASSERT_TRUE(r.out.ends_with("MBR successfully restored!\n")) << r.out;
    const std::string now = ReadAll(image_, 1 << 20);
    EXPECT_EQ(now.substr(0, 440), (c.code ? sector : disk).substr(0, 440));
    EXPECT_EQ(now.substr(440, 6), disk.substr(440, 6));  // the disk signature stays
    EXPECT_EQ(now.substr(446, 66), (c.table ? sector : disk).substr(446, 66));
    EXPECT_EQ(now.substr(512), disk.substr(512));
    EXPECT_EQ(ReadAll(dir_ / "DISK1.UND").substr(8), disk.substr(0, 512));
  }
  // The table restored is the one sfdisk sees on the other disk.
  const auto partitions = [](const std::string& dump) { return dump.substr(dump.find("\nDISK1 ")); };
  EXPECT_EQ(partitions(Dump(image_)), partitions(Dump(other)));
}

TEST_F(VorstalE2e, LongOptions) {
  ASSERT_EQ(Vorstal({"--disk=0", "disk1"}).exitCode, 0);
  const std::string original = Mbr();
  std::fstream(image_, std::ios::in | std::ios::out | std::ios::binary).write(std::string(512, '\0').data(), 512);
  const std::string wiped = ReadAll(image_);

  // Unknown or unreadable: an error on standard error that touches nothing,
  // wherever it stands and whatever BIOS_DISKS holds.
  const auto files = Files();
  for (const auto& args : {std::vector<std::string>{"disk1", "--restore", "--xyz"}, {"--disk=one", "disk1"},
                           {"--restore", "disk1", "--disk"}}) {
    SCOPED_TRACE(args.back());
    const auto r = Vorstal(args, ",heads=300", "yy");
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("vorstal: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" (\"vorstal --help\" lists the options)\n")) << r.err;
  }
  EXPECT_EQ(Vorstal({"--xyz"}).err, "vorstal: unknown option --xyz (\"vorstal --help\" lists the options)\n");
  EXPECT_EQ(ReadAll(image_), wiped);
  EXPECT_EQ(Files(), files);

  const auto version = Vorstal({"--version"}, ",heads=300");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "vorstal " MBR_PROJECT_VERSION "\n");

  const auto r = Vorstal({"--restore", "disk1", "--disk", "0"}, "", "y");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Restore MBR to DISK1.MBR - Confirm (Y/N):YES\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("MBR successfully restored!\n")) << r.out;
  EXPECT_EQ(Mbr(), original);
}

}  // namespace

// The findings of the image's table come before the first question, whose
// text and answers stay as they are.
TEST_F(VorstalE2e, RestoreNamesTheTablesFindingsBeforeItsQuestion) {
  const std::string geometry = ",heads=255,sectors=63";
  ASSERT_EQ(Vorstal({"disk1"}, geometry).exitCode, 0);
  // Entry 1 grown by 4096 sectors into entry 2, its CHS end moved along (255 x 63).
  std::string image = ReadAll(dir_ / "DISK1.MBR");
  const std::size_t entry1 = mbr::kHeaderSize + mbr::kTableOffset;
  const uint32_t last = 2048 + 40960 + 4096 - 1;
  const uint32_t c = last / (255 * 63), h = last / 63 % 255, s = last % 63 + 1;
  image[entry1 + 5] = static_cast<char>(h);
  image[entry1 + 6] = static_cast<char>(s | ((c & 0x300) >> 2));
  image[entry1 + 7] = static_cast<char>(c);
  mbr::PutLe32(reinterpret_cast<uint8_t*>(&image[entry1 + 12]), 40960 + 4096);
  WriteAll(dir_ / "DISK1.MBR", image);
  const std::string before = Mbr();

  const std::string finding =
      "Error: Entries 1 and 2 share the sectors 43008 to 47103, so writing to one of them destroys data of the "
      "other.\n";
  auto r = Vorstal({"disk1", "/restore"}, geometry, "n");
  EXPECT_EQ(r.exitCode, 0);
  // The disk that would be written is named first.
  EXPECT_TRUE(r.out.ends_with("  Sectors  :     63\nDrive 0 is " + image_.string() + ": 131072 sectors (67.1 MB, 64.0 MiB)\n" +
                              finding + "Restore MBR to DISK1.MBR - Confirm (Y/N):NO\n"))
      << r.out;
  EXPECT_EQ(Mbr(), before);

  // Boot code alone leaves the disk's table: nothing to say about the image's.
  r = Vorstal({"disk1", "/restore", "/code"}, geometry, "n");
  EXPECT_EQ(r.out.find("Error: "), std::string::npos) << r.out;

  // An error is asked about once more before anything is written; the user may still restore it.
  const std::string asked = finding + "Restore MBR to DISK1.MBR - Confirm (Y/N):YES\n"
                                      "The partition table of the saved MBR has errors!\n"
                                      "Restore anyway - Confirm (Y/N): ";
  r = Vorstal({"disk1", "/restore"}, geometry, "yn");
  EXPECT_TRUE(r.out.ends_with(asked + "NO\n")) << r.out;
  EXPECT_EQ(Mbr(), before);
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.UND"));
  r = Vorstal({"disk1", "/restore"}, geometry, "yy");
  EXPECT_NE(r.out.find(asked + "YES\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("MBR successfully restored!\n")) << r.out;
  EXPECT_EQ(Mbr(), image.substr(mbr::kHeaderSize));
}
