// Boots disk images whose MBR is Default.mbr's sector with a table of our
// codec, in QEMU with its own PC BIOS. The partitions hold a test sector that
// checks DL and DS:SI and ends QEMU with a code; the failure cases must show
// their message on the text screen and leave the partition sector unrun.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <ostream>
#include <string>

#include "boot/tests/bootdisk.h"
#include "boot/tests/qemuboot.h"
#include "testkit/testkit.h"

namespace boottest {
namespace {

// QEMU's exit codes from the test sector: (port value << 1) | 1.
constexpr int kRanWithPromisedRegisters = 33;
constexpr int kWrongDrive = 35;
constexpr int kWrongEntry = 37;
constexpr int kShimFailed = 39;
constexpr int kRetriedWithoutReset = 41;
// Where the test sector keeps the entry it expects to be handed.
constexpr std::size_t kExpectedEntryAt = 0x100;
// Where the shim keeps the number of CHS reads to fail.
constexpr std::size_t kFailingReadsAt = 0x1F0;

constexpr std::size_t kBootAreaSize = 440;

const char* const kMessages[] = {"Invalid partition table", "No active partition", "Error loading operating system",
                                 "Missing operating system"};

// The MBR sector that the images start from: Default.mbr's, as every build makes it.
Sector BaseMbrSector() {
  Sector sector{};
  const std::string file = ReadFileBytes(DEFAULT_IMAGE, mbr::kImageSize);
  const auto image = mbr::MbrImage::FromFileBytes(
      std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  std::copy(image->Sector().begin(), image->Sector().end(), sector.begin());
  return sector;
}

struct Geometry {
  uint64_t sectors;
  int heads;
  int sectorsPerTrack;
};
// 64 MiB: the BIOS gives 130 cylinders, 16 heads, 63 sectors.
constexpr Geometry kSmallDisk{131072, 16, 63};
// Just over 8 GiB: 1024 cylinders, 255 heads, 63 sectors; LBA 16,450,560 is
// the first sector that CHS cannot address.
constexpr Geometry kLargeDisk{16450560 + 8192, 255, 63};

// Partitions end on a cylinder's last sector, as QEMU guesses the geometry
// from the table's first entry.
constexpr TestPartition kSmallFirst{0x00, 0x0B, 63, 32193};
constexpr TestPartition kSmallSecond{0x00, 0x0C, 32256, 98784};
constexpr TestPartition kLargeFirst{0x00, 0x0B, 63, 1606437};
constexpr TestPartition kBeyond1023{0x80, 0x0C, 16450560 + 2048, 4096};

constexpr TestPartition WithFlag(TestPartition p, uint8_t flag) {
  p.bootFlag = flag;
  return p;
}

// C1023 H254 S63 on the large disk: what the marker FE FF FF names in CHS.
constexpr uint64_t kMarkerChsSector = 16450559;

struct BootCase {
  const char* name;
  Geometry disk;
  std::array<TestPartition, 4> table;
  const char* message = nullptr;  // nullptr: the active partition's sector must run
  bool signedSectors = true;      // the partitions' first sectors end in 0x55 0xAA
  // The disk starts with the shim that hides the extended services and makes
  // the first CHS reads fail; the MBR under test is then its second sector.
  bool withoutExtensions = false;
  uint8_t failingChsReads = 0;
  // A signed test sector that must never run (it ends QEMU with "wrong entry").
  uint64_t decoyAt = 0;
  // The MBR reaches the blank disk through an image file and vorstal /restore.
  bool restoredByVorstal = false;
  // The disk holds the table without boot code; "vorstal Default.mbr /restore
  // /code" installs the boot program.
  bool codeInstalledByVorstal = false;
};

std::ostream& operator<<(std::ostream& out, const BootCase& c) { return out << c.name; }

// What an exit of QEMU says about the run.
std::string DescribeExit(int code) {
  switch (code) {
    case kRanWithPromisedRegisters: return "the partition sector ran";
    case kWrongDrive: return "the partition sector ran with DL other than the boot drive 0x80";
    case kWrongEntry: return "a partition sector ran with DS:SI not at its entry (or the wrong sector ran)";
    case kShimFailed: return "the test's first MBR could not load the one under test";
    case kRetriedWithoutReset: return "a failed read was tried again without a disk reset";
    default: return "QEMU ended with exit code " + std::to_string(code);
  }
}

const BootCase kCases[] = {
    {.name = "ActivePartitionRuns", .disk = kSmallDisk, .table = {kSmallFirst, WithFlag(kSmallSecond, 0x80)}},
    {.name = "ActivePartitionBeyondCylinder1023Runs",
     .disk = kLargeDisk,
     .table = {kLargeFirst, {}, kBeyond1023},
     .decoyAt = kMarkerChsSector},
    // The way a new disk gets its table: an image file written back by vorstal.
    {.name = "TableRestoredByVorstalRuns",
     .disk = kSmallDisk,
     .table = {kSmallFirst, WithFlag(kSmallSecond, 0x80)},
     .restoredByVorstal = true},
    // The boot program installed on a partitioned disk, its table kept.
    {.name = "BootCodeInstalledByVorstalRuns",
     .disk = kSmallDisk,
     .table = {kSmallFirst, WithFlag(kSmallSecond, 0x80)},
     .codeInstalledByVorstal = true},
    {.name = "NoActiveEntry", .disk = kSmallDisk, .table = {kSmallFirst, kSmallSecond}, .message = "No active partition"},
    {.name = "TwoActiveEntries",
     .disk = kSmallDisk,
     .table = {WithFlag(kSmallFirst, 0x80), WithFlag(kSmallSecond, 0x80)},
     .message = "Invalid partition table"},
    {.name = "InvalidBootFlagAfterTheActiveEntry",
     .disk = kSmallDisk,
     .table = {WithFlag(kSmallFirst, 0x80), WithFlag(kSmallSecond, 0x01)},
     .message = "Invalid partition table"},
    {.name = "PartitionSectorWithoutSignature",
     .disk = kSmallDisk,
     .table = {kSmallFirst, WithFlag(kSmallSecond, 0x80)},
     .message = "Missing operating system",
     .signedSectors = false},
    {.name = "ActivePartitionPastTheDiskEnd",
     .disk = kSmallDisk,
     .table = {kSmallFirst, {0x80, 0x0C, 200000, 2048}},
     .message = "Error loading operating system"},
    // Without the extended services the sector is read by its CHS bytes.
    {.name = "ChsReadWithoutExtensionsRuns",
     .disk = kSmallDisk,
     .table = {kSmallFirst, WithFlag(kSmallSecond, 0x80)},
     .withoutExtensions = true},
    {.name = "ChsReadRetriedAfterTwoFailures",
     .disk = kSmallDisk,
     .table = {kSmallFirst, WithFlag(kSmallSecond, 0x80)},
     .withoutExtensions = true,
     .failingChsReads = 2},
    {.name = "ChsReadFailingEveryTime",
     .disk = kSmallDisk,
     .table = {kSmallFirst, WithFlag(kSmallSecond, 0x80)},
     .message = "Error loading operating system",
     .withoutExtensions = true,
     .failingChsReads = 255},
    // The marker FE FF FF is no address: without the extended read the
    // partition cannot be reached, and the sector the marker names must not run.
    {.name = "MarkerWithoutExtensions",
     .disk = kLargeDisk,
     .table = {kLargeFirst, {}, kBeyond1023},
     .message = "Error loading operating system",
     .withoutExtensions = true,
     .decoyAt = kMarkerChsSector},
};

class BootTest : public ::testing::TestWithParam<BootCase> {
 protected:
  void SetUp() override {
    std::string why;
    const std::optional<std::string> found = FindQemu(why);
    if (!found) GTEST_SKIP() << "QEMU cannot run here: " << why;
    qemu_ = *found;
    dir_ = scratch_.Path().string();
  }

  // Writes the case's disk: the MBR with its table, and in every partition
  // that lies on the disk a test sector: an active one's expects its entry,
  // an inactive one's none (it must not run).
  std::string MakeImage(const BootCase& c) {
    // The header as vorstal derives it for the disk, so a restore finds it equal.
    const auto cylinders = static_cast<uint16_t>(std::min<uint64_t>(
        1024, c.disk.sectors / (static_cast<uint64_t>(c.disk.heads) * c.disk.sectorsPerTrack)));
    mbr::MbrImage mbrImage = mbr::MbrImage::FromParts(
        mbr::DiskGeometry{cylinders, static_cast<uint16_t>(c.disk.heads), static_cast<uint16_t>(c.disk.sectorsPerTrack),
                          512},
        BaseMbrSector());
    const std::string testSector = ReadFileBytes(BOOT_TEST_SECTOR, mbr::kSectorSize);
    std::map<uint64_t, Sector> sectors;
    if (c.decoyAt != 0) {
      Sector& decoy = sectors[c.decoyAt];
      std::copy(testSector.begin(), testSector.end(), decoy.begin());
      std::fill_n(decoy.begin() + kExpectedEntryAt, mbr::kEntrySize, 0xEE);
    }
    for (int k = 1; k <= 4; ++k) {
      const TestPartition& part = c.table[static_cast<std::size_t>(k - 1)];
      if (part.sectorCount == 0) continue;
      const mbr::EntryBytes entry = EncodePartition(part, c.disk.heads, c.disk.sectorsPerTrack);
      mbrImage.SetEntry(k, entry);
      if (part.firstSector >= c.disk.sectors) continue;
      Sector sector{};
      std::copy(testSector.begin(), testSector.end(), sector.begin());
      if (part.bootFlag == 0x80) {
        std::copy(entry.begin(), entry.end(), sector.begin() + kExpectedEntryAt);
      } else {
        std::fill_n(sector.begin() + kExpectedEntryAt, mbr::kEntrySize, 0xEE);
      }
      if (!c.signedSectors) sector[510] = sector[511] = 0;
      sectors[part.firstSector] = sector;
    }
    const std::string image = dir_ + "/disk.img";
    if (c.restoredByVorstal) {
      WriteDiskImage(image, c.disk.sectors, sectors);
      RestoreWithVorstal(SaveImageFile(mbrImage, "NEWDISK.MBR"), image, {});
      return image;
    }
    if (c.codeInstalledByVorstal) {
      // Only the table and the signature, as a partitioning tool leaves a new disk.
      std::copy(mbrImage.Sector().begin() + mbr::kTableOffset, mbrImage.Sector().end(),
                sectors[0].begin() + mbr::kTableOffset);
      WriteDiskImage(image, c.disk.sectors, sectors);
      // Default.mbr's header is not this disk's geometry; boot code does not depend on it.
      const Sector base = BaseMbrSector();
      const std::string file = dir_ + "/Default.mbr";
      if (std::string(DEFAULT_IMAGE).empty()) {
        SaveImageFile(mbr::MbrImage::FromParts(mbr::DiskGeometry{1024, 255, 63, 512}, base), "Default.mbr");
      } else {
        std::filesystem::copy_file(DEFAULT_IMAGE, file);
      }
      RestoreWithVorstal(file, image, {"/code"});
      const std::string written = ReadFileBytes(image, mbr::kSectorSize);
      EXPECT_EQ(written.substr(0, kBootAreaSize), std::string(base.begin(), base.begin() + kBootAreaSize));
      EXPECT_EQ(written.substr(kBootAreaSize), std::string(sectors[0].begin() + kBootAreaSize, sectors[0].end()));
      return image;
    }
    const uint64_t mbrAt = c.withoutExtensions ? 1 : 0;
    std::copy(mbrImage.Sector().begin(), mbrImage.Sector().end(), sectors[mbrAt].begin());
    if (c.withoutExtensions) {
      const std::string shim = ReadFileBytes(BOOT_NOEXT_SHIM, mbr::kSectorSize);
      std::copy(shim.begin(), shim.end(), sectors[0].begin());
      sectors[0][kFailingReadsAt] = c.failingChsReads;
    }
    WriteDiskImage(image, c.disk.sectors, sectors);
    return image;
  }

  // Writes `mbrImage` into the scratch folder as `name`; gives its path.
  std::string SaveImageFile(const mbr::MbrImage& mbrImage, const std::string& name) {
    const std::string file = dir_ + "/" + name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(mbrImage.Bytes().data()), mbr::kImageSize);
    return file;
  }

  // Writes the image file to `disk` with `vorstal <file> /restore <options>`,
  // answering its questions with yes.
  void RestoreWithVorstal(const std::string& file, const std::string& disk, std::vector<std::string> options) {
    const std::string answers = dir_ + "/answers";
    std::ofstream(answers) << "yy";
    const std::string log = dir_ + "/vorstal.log";

    std::vector<std::string> args{VORSTAL, file, "/restore"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string& tool = args.front();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "BIOS_DISKS=", 11) != 0) env.emplace_back(*e);
    }
    env.push_back("BIOS_DISKS=" + disk);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, answers.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&io);
    ASSERT_EQ(spawned, 0) << tool << ": " << std::strerror(spawned);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream said(log);
    const std::string output((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_NE(output.find("MBR successfully restored!"), std::string::npos) << output;
  }

  std::string qemu_;
  testkit::ScratchFolder scratch_{"boottest"};
  std::string dir_;
};

TEST_P(BootTest, Boots) {
  const BootCase& c = GetParam();
  const std::string image = MakeImage(c);
  if (HasFatalFailure()) return;
  const std::string message = c.message != nullptr ? c.message : "";
  // A run that is due stops early at any of the boot program's messages.
  const BootOutcome outcome = BootImage(
      qemu_, image, dir_,
      [&](const std::string& screen) {
        if (!message.empty()) return screen.find(message) != std::string::npos;
        for (const char* m : kMessages) {
          if (screen.find(m) != std::string::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(20));
  const std::string seen = "\nscreen:\n" + outcome.screen + "QEMU said:\n" + outcome.log;

  if (message.empty()) {
    ASSERT_TRUE(outcome.exited) << "the partition sector did not run" << seen;
    EXPECT_EQ(outcome.exitCode, kRanWithPromisedRegisters) << DescribeExit(outcome.exitCode) << seen;
  } else {
    EXPECT_FALSE(outcome.exited) << DescribeExit(outcome.exitCode) << seen;
    EXPECT_NE(outcome.screen.find(message), std::string::npos) << "no \"" << message << "\"" << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, BootTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

// Default.mbr carries the boot program in its first bytes and nothing else
// up to the table: the disk signature and the table start out zero.
TEST(DefaultImage, CarriesTheBootProgramAndAnEmptyTable) {
  const std::string program = ReadFileBytes(BOOT_PROGRAM, std::filesystem::file_size(BOOT_PROGRAM));
  const std::string file = ReadFileBytes(DEFAULT_IMAGE, mbr::kImageSize);
  ASSERT_LE(program.size(), kBootAreaSize);
  EXPECT_EQ(file.substr(mbr::kHeaderSize, program.size()), program);
  EXPECT_EQ(file.substr(mbr::kHeaderSize + program.size(), 510 - program.size()),
            std::string(510 - program.size(), '\0'));
  EXPECT_EQ(file.substr(mbr::kHeaderSize + 510), "\x55\xAA");
}

// The image maker takes 1 to 440 bytes of program and leaves no image behind
// when it refuses one.
TEST(DefaultImage, MakerTakesOnlyAProgramThatFitsBeforeTheDiskSignature) {
  const testkit::ScratchFolder scratch("mkdefaultmbr");
  const std::string dir = scratch.Path().string();
  struct Case {
    std::size_t size;
    bool made;
  };
  for (const Case c : {Case{0, false}, Case{440, true}, Case{441, false}}) {
    SCOPED_TRACE("program of " + std::to_string(c.size) + " bytes");
    const std::string program = dir + "/program.bin";
    const std::string image = dir + "/Default.mbr";
    std::filesystem::remove(image);
    std::ofstream(program, std::ios::binary) << std::string(c.size, '\x90');
    std::string tool = MKDEFAULTMBR;
    char* argv[] = {tool.data(), const_cast<char*>(program.c_str()), const_cast<char*>(image.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.made);
    EXPECT_EQ(std::filesystem::exists(image), c.made);
    EXPECT_FALSE(std::filesystem::exists(image + ".tmp"));
    // Nothing else beside the program: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              c.made ? 2 : 1);
    if (c.made) {
      const std::string file = ReadFileBytes(image, mbr::kImageSize);
      EXPECT_EQ(file.substr(mbr::kHeaderSize, c.size), std::string(c.size, '\x90'));
      EXPECT_EQ(file.substr(mbr::kHeaderSize + c.size, 70), std::string(70, '\0'));  // signature and table
    }
  }
}

}  // namespace
}  // namespace boottest
