// vorstal and the logical partitions: the chain of EBRs saved beside the
// image and restored after sector 0, on sparse disk images made by sfdisk
// with file systems made by mkfs, checked with sfdisk --dump and fsck -n.
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"
#include "testkit/runprogram.h"
#include "testkit/terminalsession.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ReadAll;
using e2e::RunSystemTool;

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opening with in and out together keeps the existing contents, where out alone would truncate the
// image. The file must already exist.
void WriteAt(const fs::path& p, uint64_t offset, const std::string& bytes) {
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives an empty optional when the bytes do not decode, so the tests assert the result before they
// dereference it.
std::optional<mbr::ChainFile> ReadChain(const fs::path& p) {
  const std::string bytes = ReadAll(p);
  return mbr::DecodeChainFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// In sectors of 512 bytes. `start` is the partition's first sector, not its EBR, which lies in the
// gap before it.
struct Logical {
  uint64_t start, sectors;
};

class VorstalChainE2e : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratch_.Path(); }

  // A sparse disk of `sectors` with one primary partition, an extended one
  // after it and logical partitions at the given places, each with a file
  // system (ext4 and FAT in turn).
  void MakeDisk(uint64_t sectors, uint64_t primaryStart, uint64_t extendedStart, const std::vector<Logical>& logical) {
    std::ofstream(image_).close();
    fs::resize_file(image_, sectors * 512);
    std::string script = "label: dos\nlabel-id: 0x5eed1e55\nunit: sectors\n";
    script += "start=" + std::to_string(primaryStart) + ", size=" + std::to_string(extendedStart - primaryStart) +
              ", type=83\n";
    script += "start=" + std::to_string(extendedStart) + ", type=5\n";
    for (const Logical& l : logical)
      script += "start=" + std::to_string(l.start) + ", size=" + std::to_string(l.sectors) + ", type=83\n";
    const auto r = RunSystemTool("sfdisk", {"--quiet", "--no-reread", image_.string()}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (std::size_t i = 0; i < logical.size(); ++i) {
      const Logical& l = logical[i];
      const auto m = i % 2 == 0
                         ? RunSystemTool("mkfs.ext4", {"-q", "-F", "-E", "offset=" + std::to_string(l.start * 512),
                                                 image_.string(), std::to_string(l.sectors / 2) + "k"})
                         : RunSystemTool("mkfs.fat", {"--offset=" + std::to_string(l.start), image_.string(),
                                                std::to_string(l.sectors / 2)});
      ASSERT_EQ(m.exitCode, 0) << m.out << m.err;
    }
  }

  std::string Dump() const {
    auto r = RunSystemTool("sfdisk", {"--dump", image_.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  // fsck -n of each logical partition, through a loop device at its offset
  // where one can be had, else of a copy of its sectors.
  void ExpectFileSystemsPass(const std::vector<Logical>& logical) const {
    for (std::size_t i = 0; i < logical.size(); ++i) {
      const Logical& l = logical[i];
      const std::string checker = i % 2 == 0 ? "fsck.ext4" : "fsck.fat";
      const auto loop = RunSystemTool("losetup", {"--find", "--show", "--read-only", "--offset",
                                            std::to_string(l.start * 512), "--sizelimit",
                                            std::to_string(l.sectors * 512), image_.string()});
      std::string device = loop.exitCode == 0 ? loop.out.substr(0, loop.out.find('\n')) : "";
      const fs::path copy = dir_ / "partition.img";
      if (device.empty()) {
        WriteAll(copy, ReadAll(image_).substr(l.start * 512, l.sectors * 512));
        device = copy.string();
      }
      const auto r = RunSystemTool(checker, {"-n", device});
      EXPECT_EQ(r.exitCode, 0) << "partition " << i + 5 << ": " << r.out << r.err;
      if (loop.exitCode == 0) RunSystemTool("losetup", {"-d", device});
      fs::remove(copy);
    }
  }

  // `keys` answers the questions in order, one character each: "yn" confirms the first and
  // declines the second.
  e2e::RunOptions Options(std::vector<std::string> args, std::string keys = "") const {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = image_.string() + settings_;  // never the machine's own disks
    o.stdinBytes = std::move(keys);
    o.workDir = dir_.string();
    return o;
  }

  e2e::RunResult Vorstal(std::vector<std::string> args, std::string keys = "") const {
    return e2e::Run(e2e::ProgramPath("vorstal"), Options(std::move(args), std::move(keys)));
  }

  // The default disk: 1 MiB aligned, four logical partitions.
  std::vector<Logical> MakeDefaultDisk() {
    // Each EBR lies 2048 sectors before its partition: 10240, 20480, 30720 and 40960. The first is
    // the start of the extended partition, and the others directly follow the partition before
    // them.
    const std::vector<Logical> logical = {{12288, 8192}, {22528, 8192}, {32768, 8192}, {43008, 8192}};
    MakeDisk(131072, 2048, 10240, logical);
    return logical;
  }

  // Must stay declared before image_, whose initializer uses it: members are initialized in the
  // order of declaration.
  testkit::ScratchFolder scratch_{"vorstal-chain-e2e"};
  fs::path dir_;
  fs::path image_ = scratch_.Path() / "disk.img";
  std::string settings_;
};

// Save, delete logical partitions, restore: the table of before, and
// restoring the undo file gives the table of the deleted state.
TEST_F(VorstalChainE2e, RestoreBringsTheLogicalPartitionsBackAndTheUndoFileTakesThemAway) {
  const struct {
    const char* layout;
    std::string settings;
    uint64_t sectors, primary, extended;
    std::vector<Logical> logical;
    std::vector<std::string> deleted;  // partition numbers for sfdisk --delete
  } cases[] = {
      {"1 MiB aligned, 8 logical partitions", "", 262144, 2048, 20480,
       {{22528, 8192}, {32768, 8192}, {43008, 8192}, {53248, 8192}, {63488, 8192}, {73728, 8192}, {83968, 8192},
        {94208, 8192}},
       {"6", "8", "10"}},
      // Cylinders of 255 x 63 (16065 sectors), each logical partition one track after its EBR.
      {"255 x 63 cylinder aligned, 2 logical partitions", ",heads=255,sectors=63", 64 * 16065, 63, 16065,
       {{16065 + 63, 2 * 16065 - 63}, {3 * 16065 + 63, 2 * 16065 - 63}},
       {"5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    settings_ = c.settings;
    MakeDisk(c.sectors, c.primary, c.extended, c.logical);
    const std::string original = Dump();

    auto r = Vorstal({"disk1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("MBR saved to DISK1.MBR\n" + std::to_string(c.logical.size()) +
                                " logical partitions saved to DISK1.EBR\n"))
        << r.out;
    const auto chain = ReadChain(dir_ / "DISK1.EBR");
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->ExtendedStart, c.extended);
    EXPECT_EQ(chain->Records.size(), c.logical.size());

    for (const std::string& n : c.deleted) {
      const auto d = RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string(), n});
      ASSERT_EQ(d.exitCode, 0) << d.err;
    }
    const std::string deleted = Dump();
    ASSERT_NE(deleted, original);

    r = Vorstal({"disk1", "/restore"}, "y");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("DISK1.EBR holds the chain of " + std::to_string(c.logical.size()) +
                         " logical partitions (" + std::to_string(c.logical.size()) +
                         " sectors), restored after the MBR\nRestore MBR to DISK1.MBR - Confirm (Y/N):YES\n"
                         "Previous MBR saved to DISK1.UND\nPrevious EBRs saved to DISK1.UND.EBR\n"
                         "MBR successfully restored!\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(std::to_string(c.logical.size()) + " logical partitions restored from DISK1.EBR\n"));
    EXPECT_EQ(Dump(), original);
    ExpectFileSystemsPass(c.logical);

    // The undo file's companion holds the sectors the restore replaced: no
    // question about the chain, every one of them back where it was.
    r = Vorstal({"disk1.und", "/restore"}, "y");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("DISK1.UND.EBR holds " + std::to_string(c.logical.size()) +
                         " sectors that a restore replaced, written back after the MBR\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Only the MBR would be restored"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Previous MBR saved to DISK1.RED\nPrevious sectors saved to DISK1.RED.EBR\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Dump(), deleted);
  }
}

// A restore of a chain that did not end (here a disk that drops what it was
// given, so that the EBRs do not read back; sector 0 is the same): the next runs name it with the undo
// image; a restore of the same image writes nothing until the undo image is
// restored, which brings the disk back and removes the mark.
TEST_F(VorstalChainE2e, AnInterruptedRestoreIsNamedUntilTheUndoImageIsRestored) {
  MakeDefaultDisk();
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string(), "5"}).exitCode, 0);
  const std::string before = ReadAll(image_);
  settings_ = ",dropwrite";
  auto r = Vorstal({"disk1", "/restore"}, "y");
  EXPECT_NE(r.out.find("Error writing the logical partitions to disk!\n"), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(dir_ / "DISK1.UND.RUN"));
  settings_.clear();
  const std::string line =
      "A restore of DISK1.MBR was interrupted: the disk may hold part of it; DISK1.UND brings the disk back\n";
  r = Vorstal({"disk1"});
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  r = Vorstal({"disk1", "/restore"}, "yyyy");
  EXPECT_NE(r.out.find(line + "DISK1.MBR is not restored until DISK1.UND is restored (or DISK1.UND.RUN removed); "
                              "nothing was written!\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadAll(image_), before);
  r = Vorstal({"disk1.und", "/restore"}, "yyyy");
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MBR successfully restored!\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.UND.RUN"));
  EXPECT_EQ(ReadAll(image_), before);
  r = Vorstal({"disk1"});
  EXPECT_EQ(r.out.find("interrupted"), std::string::npos) << r.out;
}

TEST_F(VorstalChainE2e, NoChainFileWithoutAnExtendedPartition) {
  std::ofstream(image_).close();
  fs::resize_file(image_, 64 << 20);
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", image_.string()}, "label: dos\nstart=2048, type=83\n").exitCode, 0);
  const auto r = Vorstal({"disk1"});
  EXPECT_TRUE(r.out.ends_with("MBR saved to DISK1.MBR\n")) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.EBR"));
}

// A chain file whose disk signature is not the image's, and one that would
// overwrite a file system: refused or asked about before anything is written.
TEST_F(VorstalChainE2e, AChainThatIsNotTheImagesOrWouldOverwriteDataIsAskedAbout) {
  MakeDefaultDisk();
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  const std::string chainFile = ReadAll(dir_ / "DISK1.EBR");
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string(), "8"}).exitCode, 0);
  const std::string deleted = ReadAll(image_);
  const auto Disk = [&] { return ReadAll(image_) == deleted; };

  // Another disk's chain file: the line names why, and sector 0 goes alone only after a question.
  // (The file's own checksum made right again: a file of another disk, not a damaged one.)
  mbr::ChainFile otherDisk = *mbr::DecodeChainFile(std::span(reinterpret_cast<const uint8_t*>(chainFile.data()), chainFile.size()));
  otherDisk.DiskSignature ^= 0x01;
  const std::vector<uint8_t> other = mbr::EncodeChainFile(otherDisk);
  WriteAll(dir_ / "DISK1.EBR", std::string(other.begin(), other.end()));
  const std::string refused = "DISK1.EBR is not restored: it belongs to another disk (disk signature 5EED1E54, the "
                              "saved MBR's is 5EED1E55)\n";
  const std::string alone = "Only the MBR would be restored, without the logical partitions of DISK1.EBR!\n"
                            "Restore anyway - Confirm (Y/N): ";
  auto r = Vorstal({"disk1", "/restore"}, "yn");
  EXPECT_NE(r.out.find(refused + "Restore MBR to DISK1.MBR - Confirm (Y/N):YES\n" + alone + "NO\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(Disk());
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.UND"));
  r = Vorstal({"disk1", "/restore"}, "yy");
  EXPECT_NE(r.out.find(alone + "YES\nPrevious MBR saved to DISK1.UND\nMBR successfully restored!\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "DISK1.UND.EBR"));
  EXPECT_EQ(ReadAll(image_, 512), ReadAll(dir_ / "DISK1.MBR").substr(8));
  EXPECT_EQ(ReadAll(image_).substr(512), deleted.substr(512));  // no EBR written

  // The EBR of partition 8 (sector 43008 - 2048) now holds data.
  WriteAll(dir_ / "DISK1.EBR", chainFile);
  WriteAll(image_, deleted);
  WriteAt(image_, 40960 * 512, "a file system's data");
  const std::string withData = ReadAll(image_);
  const std::string asked = "Drive 0 holds data that is no EBR in sector 40960, which DISK1.EBR would overwrite!\n"
                            "Restore anyway - Confirm (Y/N): ";
  r = Vorstal({"disk1", "/restore"}, "yn");
  EXPECT_TRUE(r.out.ends_with(asked + "NO\n")) << r.out;
  EXPECT_EQ(ReadAll(image_), withData);
  r = Vorstal({"disk1", "/restore"}, "yy");
  EXPECT_NE(r.out.find(asked + "YES\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("4 logical partitions restored from DISK1.EBR\n")) << r.out;
  // The undo file's chain keeps what was there.
  const auto undo = ReadChain(dir_ / "DISK1.UND.EBR");
  ASSERT_TRUE(undo);
  ASSERT_EQ(undo->Records.size(), 4u);
  EXPECT_EQ(std::string(undo->Records[3].Sector.begin(), undo->Records[3].Sector.end()),
            withData.substr(40960 * 512, 512));
}

// /table writes the chain too, /code never touches it.
TEST_F(VorstalChainE2e, TableRestoresTheChainAndCodeLeavesIt) {
  MakeDefaultDisk();
  const std::string original = Dump();
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string(), "6"}).exitCode, 0);
  const std::string deleted = ReadAll(image_);

  auto r = Vorstal({"disk1", "/restore", "/code"}, "y");
  EXPECT_TRUE(r.out.ends_with("MBR successfully restored!\n")) << r.out;
  EXPECT_EQ(r.out.find("DISK1.EBR"), std::string::npos) << r.out;
  EXPECT_EQ(ReadAll(image_).substr(512), deleted.substr(512));

  r = Vorstal({"disk1", "/restore", "/table"}, "y");
  EXPECT_TRUE(r.out.ends_with("4 logical partitions restored from DISK1.EBR\n")) << r.out;
  EXPECT_EQ(Dump(), original);
}

// The files are read once, before the first question: one swapped while it
// waits is not written, nor is one that became a FIFO.
TEST_F(VorstalChainE2e, AFileChangedWhileTheQuestionWaitsIsNotWritten) {
  MakeDefaultDisk();
  ASSERT_EQ(Vorstal({"disk1"}).exitCode, 0);
  ASSERT_EQ(RunSystemTool("sfdisk", {"--quiet", "--no-reread", "--delete", image_.string(), "5"}).exitCode, 0);
  const std::string before = ReadAll(image_);
  const std::string image = ReadAll(dir_ / "DISK1.MBR"), chain = ReadAll(dir_ / "DISK1.EBR");
  std::string swapped = image;
  swapped[8] ^= 0xFF;

  const struct {
    const char* what;
    std::function<void()> swap;
    std::string shown;
  } cases[] = {
      {"another image", [&] { WriteAll(dir_ / "DISK1.MBR", swapped); },
       "Confirm (Y/N):YES\nDISK1.MBR changed while the question waited; nothing was written!\n"},
      {"another chain", [&] { WriteAll(dir_ / "DISK1.EBR", chain.substr(0, chain.size() - 520)); },
       "Confirm (Y/N):YES\nDISK1.EBR changed while the question waited; nothing was written!\n"},
      {"a FIFO", [&] {
         fs::remove(dir_ / "DISK1.MBR");
         ASSERT_EQ(::mkfifo((dir_ / "DISK1.MBR").c_str(), 0600), 0);
       },
       "Confirm (Y/N):YES\nRuntime error 5 at 0000:0040.\n"},
      // A chain file that cannot be read again did not change: it says why.
      {"a chain that cannot be read again", [&] {
         fs::remove(dir_ / "DISK1.EBR");
         fs::create_directory(dir_ / "DISK1.EBR");
       },
       "Confirm (Y/N):YES\nDISK1.EBR cannot be read again: Is a directory; nothing was written!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "DISK1.MBR");
    fs::remove_all(dir_ / "DISK1.EBR");
    WriteAll(dir_ / "DISK1.MBR", image);
    WriteAll(dir_ / "DISK1.EBR", chain);
    e2e::TerminalSession session(e2e::ProgramPath("vorstal"), Options({"disk1", "/restore"}));
    ASSERT_TRUE(session.WaitFor("Confirm (Y/N):"));
    c.swap();
    session.Type("y");
    auto r = session.Finish();
    std::erase(r.out, '\r');
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(image_), before);
    EXPECT_FALSE(fs::exists(dir_ / "DISK1.UND"));
  }
}

}  // namespace
