/*
 * Checks a BIOS made of image files, from the text that lists its disks to the sectors that land
 * in them. The parser tests look at strings and results alone. The fixture tests write a sparse 64
 * MiB image, pass its path and settings through the parser into a fresh BIOS object, call services
 * on it, and then read the file separately to see what was stored. The diagnostics of those BIOS
 * objects gather in one list, so a test that counts lines depends on what ran before and clears
 * the list where needed.
 */
#include "bios/disktable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>
#include <gtest/gtest.h>

#include "bios/geometry.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// The access modes (O_RDONLY, O_RDWR) of this process's open files that name `path`.
std::vector<int> OpenModes(const fs::path& path) {
  // Each link under /proc/self/fd is compared as text with the absolute path, so `path` must hold
  // no symbolic links. A descriptor that vanishes during the walk gives an empty link, which
  // matches nothing.
  std::vector<int> modes;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) != fs::absolute(path)) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string key; info >> key;) {
      if (key != "flags:") continue;
      std::string octal;
      info >> octal;
      // The kernel prints the flags in octal, hence base 8. The mask drops other open flags, such
      // as close-on-exec, that would spoil a comparison with O_RDONLY or O_RDWR.
      modes.push_back(std::stoi(octal, nullptr, 8) & O_ACCMODE);
      break;
    }
  }
  return modes;
}

TEST(ParseDiskTable, WellFormed) {
  // A colon separates disks and commas separate a disk's settings. Repeated badsector= settings
  // add up to a set, whereas a second heads= is an error in the next test.
  const auto r = dos::ParseDiskTable("a.img:/dev/x,heads=255,sectors=63,noext,readonly,badsector=7,badsector=9,"
                                     "failwrite,failparams");
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.Entries.size(), 2u);
  EXPECT_EQ(r.Entries[0].Path, "a.img");
  const auto& e = r.Entries[1];
  EXPECT_EQ(e.Path, "/dev/x");
  EXPECT_EQ(e.Forced.Heads, 255);
  EXPECT_EQ(e.Forced.SectorsPerTrack, 63);
  EXPECT_TRUE(e.NoExtensions && e.ReadOnly && e.FailWrite && e.FailParams);
  EXPECT_EQ(e.BadSectors, (std::set<uint64_t>{7, 9}));
}

TEST(ParseDiskTable, MalformedEntriesNameEntryAndFault) {
  const struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"", "BIOS_DISKS is set but empty"},
      {"a.img::b.img", "entry 1 \"\": no path"},
      {"a.img,heads=0", "entry 0 \"a.img,heads=0\": heads= needs a number from 1 to 255"},
      {"a.img,heads=256", "heads= needs a number from 1 to 255"},
      {"a.img,sectors=64", "sectors= needs a number from 1 to 63"},
      {"a.img,sectors=", "sectors= needs"},
      {"a.img,heads=1x", "heads= needs"},
      {"a.img,heads=2,heads=3", "heads= is given twice"},
      {"a.img,badsector=-1", "badsector= needs"},
      {"a.img,badsector=4294967296", "badsector= needs"},
      {"a.img,noext=1", "setting \"noext\" takes no value"},
      {"a.img,readonly,fast", "unknown setting \"fast\""},
      {",noext", "entry 0 \",noext\": no path"},
  };
  for (const auto& c : cases) {
    const auto r = dos::ParseDiskTable(c.value);
    // A substring search lets most rows give just the fault, while a few also pin the entry's
    // number, counted from 0, and its quoted text.
    EXPECT_NE(r.Error.find(c.message), std::string::npos) << c.value << " -> " << r.Error;
    // One bad entry discards the whole table: "a.img::b.img" yields no disks although entry 0 is
    // well formed.
    EXPECT_TRUE(r.Entries.empty());
  }
}

class DiskTableImage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    image_ = (dir_ / "disk.img").string();
    std::ofstream(image_, std::ios::binary).close();
    // Growing the file leaves a hole instead of written zeros, which the test of data runs relies
    // on. The file must exist first, so the line above creates it.
    fs::resize_file(image_, 64 << 20);
    // Opening for input as well as output keeps the size; output alone would truncate the image to
    // the four marker bytes.
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    f.write("MBR!", 4);
  }
  // `settings` is glued to the path, so it is either empty or starts with a comma. The writer
  // captures the fixture, so the returned BIOS must not outlive the test.
  dos::DiskTableBios Bios(const std::string& settings) {
    auto r = dos::ParseDiskTable(image_ + settings);
    EXPECT_EQ(r.Error, "");
    return dos::DiskTableBios(std::move(r.Entries), [this](const std::string& l) { diagnostics_.push_back(l); });
  }

  testkit::ScratchFolder scratch_{"disktable"};
  fs::path dir_;
  std::string image_;
  std::vector<std::string> diagnostics_;
};

TEST_F(DiskTableImage, AnswersAsTheBiosOfItsSize) {
  auto bios = Bios("");
  // 0xAA55 is the answer of service 0x41 when the extensions are there; with noext the value stays
  // 0x55AA.
  EXPECT_EQ(bios.ExtensionsPresent(), 0xAA55);
  dos::LegacyDriveParameters p;
  ASSERT_TRUE(bios.ReadLegacyParameters(0x80, p));
  // 131072 sectors / (16 x 63) gives 130 cylinders, and the service reports 130 - 2 = 128, or
  // 0x80. CL holds 63 sectors with its two high cylinder bits clear, and DH is the highest head,
  // 15.
  EXPECT_EQ(p.CH, 0x80);
  EXPECT_EQ(p.CL, 0x3F);
  EXPECT_EQ(p.DH, 0x0F);
  dos::ExtendedDriveParameters e;
  ASSERT_TRUE(bios.ReadExtendedParameters(0x80, e));
  EXPECT_EQ(e.TotalSectors, 131072u);
  EXPECT_FALSE(bios.ReadLegacyParameters(0x81, p));  // no second disk
  EXPECT_FALSE(bios.ReadExtendedParameters(0x7F, e));  // "/d:-1"
  EXPECT_EQ(diagnostics_, std::vector<std::string>{"no disk at BIOS drive 0x81: the disk table has 1 disk"});
  // Cleared so that the last check proves the failed reads outside the disk below add no line.
  diagnostics_.clear();

  dos::SectorBuffer buf{};
  ASSERT_TRUE(dos::ReadMbr(bios, 0x80, buf));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "MBR!");
  // Reading keeps the disk open for reading only; the write below reopens it.
  EXPECT_EQ(OpenModes(image_), std::vector<int>{O_RDONLY});
  EXPECT_TRUE(bios.ReadSectorLba(0x80, 131071, buf));
  EXPECT_FALSE(bios.ReadSectorLba(0x80, 131072, buf));
  EXPECT_FALSE(bios.ReadSectorChs(0x80, 0, 0, 64, buf));
  // Cylinder 130 starts at LBA 130 x 1008 = 131040, still below 131072; cylinder 131 would start
  // at 132048.
  EXPECT_TRUE(bios.ReadSectorChs(0x80, 130, 0, 1, buf));   // the withheld cylinder is still on the disk
  EXPECT_FALSE(bios.ReadSectorChs(0x80, 131, 0, 1, buf));  // past the end

  buf[0] = 'W';
  ASSERT_TRUE(dos::WriteMbr(bios, 0x80, buf));
  // Comparing the whole list also shows that the read-only descriptor was closed, not kept beside
  // the new one.
  EXPECT_EQ(OpenModes(image_), std::vector<int>{O_RDWR});
  std::ifstream f(image_, std::ios::binary);
  EXPECT_EQ(f.get(), 'W');
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(DiskTableImage, WriteGoesOnlyToTheDiskThatWasRead) {
  auto bios = Bios("");
  dos::SectorBuffer buf{};
  // This read ties the BIOS to the file now open. The later write has to reopen by name, which is
  // where the swap must be noticed.
  ASSERT_TRUE(dos::ReadMbr(bios, 0x80, buf));
  // Another file now has the disk's name: it must not get the sector.
  const fs::path other = dir_ / "other.img";
  std::ofstream(other, std::ios::binary) << std::string(64 << 10, 'o');
  fs::rename(image_, dir_ / "read.img");
  fs::rename(other, image_);
  buf[0] = 'W';
  EXPECT_FALSE(dos::WriteMbr(bios, 0x80, buf));
  std::ifstream now(image_, std::ios::binary), read(dir_ / "read.img", std::ios::binary);
  EXPECT_EQ(now.get(), 'o');
  EXPECT_EQ(read.get(), 'M');
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_EQ(diagnostics_[0], "cannot write " + image_ + ": it no longer names the disk that was read");
}

TEST_F(DiskTableImage, ScriptedFailures) {
  dos::SectorBuffer buf{};
  dos::LegacyDriveParameters p;
  dos::ExtendedDriveParameters e;
  {
    auto bios = Bios(",noext,heads=255,sectors=63");
    EXPECT_EQ(bios.ExtensionsPresent(), 0x55AA);
    EXPECT_FALSE(bios.ReadExtendedParameters(0x80, e));
    EXPECT_FALSE(bios.ReadSectorLba(0x80, 0, buf));
    ASSERT_TRUE(bios.ReadLegacyParameters(0x80, p));
    EXPECT_EQ(p.DH, 254);
    EXPECT_EQ(p.CH, 6);  // 131072 / 16065 = 8 cylinders, 8 - 2 reported
  }
  {
    auto bios = Bios(",failparams");
    EXPECT_FALSE(bios.ReadExtendedParameters(0x80, e));
    EXPECT_FALSE(bios.ReadLegacyParameters(0x80, p));
  }
  {
    // Sector 0 is read here through CHS and sector 5 through LBA, so a bad sector must fail on
    // both routes; sector 4 shows that its neighbour is unaffected.
    auto bios = Bios(",badsector=0,badsector=5");
    EXPECT_FALSE(dos::ReadMbr(bios, 0x80, buf));
    EXPECT_FALSE(bios.ReadSectorLba(0x80, 5, buf));
    EXPECT_TRUE(bios.ReadSectorLba(0x80, 4, buf));
  }
  for (const char* s : {",readonly", ",failwrite"}) {
    auto bios = Bios(s);
    // Both settings leave reading intact, so the failure below belongs to the write.
    ASSERT_TRUE(dos::ReadMbr(bios, 0x80, buf));
    buf[0] = 'W';
    EXPECT_FALSE(dos::WriteMbr(bios, 0x80, buf)) << s;
    std::ifstream f(image_, std::ios::binary);
    EXPECT_EQ(f.get(), 'M') << s;
  }
}

// Service 0x43: one sector by its 64-bit address, with the failure settings
// of the CHS write; without the extensions or past the disk it fails.
TEST_F(DiskTableImage, ExtendedWriteBySectorAddress) {
  const uint64_t last = (64 << 20) / 512 - 1;
  dos::SectorBuffer w{}, back{};
  w.fill('E');
  // `reported` is what the service returns and `kept` is whether the sector really changed;
  // dropwrite is the case where they differ. The rows for sector 7 share one image, which works
  // because none of them may store anything.
  const struct {
    const char* settings;
    uint64_t lba;
    bool reported, kept;
  } cases[] = {
      {"", last, true, true},          {",readonly", 7, false, false}, {",failwrite", 7, false, false},
      {",dropwrite", 7, true, false},  {",noext", 7, false, false},    {"", last + 1, false, false},
      {"", uint64_t{1} << 33, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " at " + std::to_string(c.lba));
    auto bios = Bios(c.settings);
    EXPECT_EQ(bios.WriteSectorLba(0x80, c.lba, w), c.reported);
    if (c.lba > last) continue;
    // A BIOS without settings reads the sector back, since under noext the LBA read itself would
    // fail.
    ASSERT_TRUE(Bios("").ReadSectorLba(0x80, c.lba, back));
    EXPECT_EQ(back == w, c.kept);
  }
  // The disk table names its disk for the restore's line.
  EXPECT_EQ(Bios("").DiskName(0x80), image_);
  EXPECT_EQ(Bios("").DiskName(0x81), "");
}

// Beyond the seven services: runs of sectors in one read, failing as a whole
// where a bad sector lies in them, and the holes of the sparse image.
TEST_F(DiskTableImage, RunsOfSectorsAndWhereTheDataLies) {
  {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    // 32 MiB is sector 65536. With the marker at sector 0 this makes two islands of data with
    // holes around them.
    f.seekp(32 << 20);
    f.write("DATA", 4);
  }
  const uint64_t sectors = (64 << 20) / 512;
  auto bios = Bios(",badsector=100");
  std::vector<uint8_t> run(16 * 512);
  ASSERT_TRUE(bios.ReadSectorsLba(0x80, 0, 16, run.data()));
  EXPECT_EQ(std::string(run.begin(), run.begin() + 4), "MBR!");
  EXPECT_FALSE(bios.ReadSectorsLba(0x80, 90, 16, run.data()));  // sector 100 is in it
  EXPECT_TRUE(bios.ReadSectorsLba(0x80, 101, 16, run.data()));
  // The last full run covers sectors 131056 to 131071; starting one later would need sector
  // 131072, which does not exist.
  EXPECT_TRUE(bios.ReadSectorsLba(0x80, sectors - 16, 16, run.data()));
  EXPECT_FALSE(bios.ReadSectorsLba(0x80, sectors - 15, 16, run.data()));  // past the end
  EXPECT_FALSE(bios.ReadSectorsLba(0x81, 0, 1, run.data()));
  EXPECT_FALSE(Bios(",noext").ReadSectorsLba(0x80, 0, 1, run.data()));

  // The file system keeps data in blocks: the runs begin and end on them.
  if (bios.DataFrom(0x80, 2048).First == 2048) GTEST_SKIP() << "the scratch folder's file system keeps no holes";
  const dos::DataRun first = bios.DataFrom(0x80, 0);
  EXPECT_EQ(first.First, 0u);
  EXPECT_GE(first.End, 1u);
  // The bounds allow for file system blocks of up to 64 KiB, or 128 sectors, around the four bytes
  // written.
  EXPECT_LE(first.End, 65536u / 512);
  const dos::DataRun second = bios.DataFrom(0x80, 2048);
  // The run may begin before sector 65536 because of block rounding, but by less than 1 MiB, and
  // it must reach past that sector.
  EXPECT_LE(second.First, uint64_t{32 << 20} / 512);
  EXPECT_GT(second.First, uint64_t{31 << 20} / 512);
  EXPECT_GT(second.End, uint64_t{32 << 20} / 512);
  // With no data left the answer is at or beyond the disk's sector count, not a failure.
  EXPECT_GE(bios.DataFrom(0x80, second.End + 128).First, sectors);  // nothing after it
}

TEST_F(DiskTableImage, UnopenableDiskNamesDeviceAndReason) {
  fs::create_directory(dir_ / "folder.img");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.img").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"missing.img", "No such file or directory"},
      {"folder.img", "Is a directory"},  // not a disk of the size its seek end reports
      {"fifo.img", "not a disk image or block device"},  // and no wait for a writer
  };
  for (const auto& c : cases) {
    diagnostics_.clear();
    const std::string path = (dir_ / c.name).string();
    auto r = dos::ParseDiskTable(path);
    // One BIOS serves both calls below, so the single diagnostic shows that the failed open is
    // remembered by that object.
    dos::DiskTableBios bios(std::move(r.Entries), [this](const std::string& l) { diagnostics_.push_back(l); });
    dos::LegacyDriveParameters p;
    EXPECT_FALSE(bios.ReadLegacyParameters(0x80, p)) << c.name;
    dos::SectorBuffer buf{};
    EXPECT_FALSE(dos::ReadMbr(bios, 0x80, buf)) << c.name;
    ASSERT_EQ(diagnostics_.size(), 1u) << c.name;  // once, not for every service
    EXPECT_EQ(diagnostics_[0], "cannot open " + path + ": " + c.reason);
  }
}

}  // namespace
