// mirkdale /r as a user runs it on disks whose logical partitions lost their
// chain: disks made with sfdisk (1 MiB and cylinder aligned) with 2 to 8
// logical partitions holding mkfs file systems lose the table of sector 0 and
// of every EBR; the recovered image and its chain file, written onto a copy,
// give back the table sfdisk showed before and file systems that pass fsck.
// Also: a disk whose 0x55 0xAA was wiped keeps its boot code and disk
// signature, and a disk of 2 TiB and more is searched to sector 2^32.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <regex>

#include "mbr/ebrchain.h"
#include "mbr/ebrchainfile.h"
#include "mbr/imagefingerprint.h"
#include "mbr/mbrimage.h"
#include "mbr/partitiontypes.h"
#include "recovery/tests/dumplayout.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::Lines;
using testkit::ReadAll;

bool HaveTools() {
  return testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.fat", "/usr/sbin/fsck.fat", "/usr/sbin/mkfs.ext4",
                             "/usr/sbin/e2fsck", "/usr/sbin/wipefs"});
}

// A disk with primary partitions of ext4 and an extended one holding $3
// logical partitions, ext4 and FAT16 by turns, each behind its EBR as sfdisk
// places it: "aligned" on 1 MiB ($5 primary partitions of 10 MiB, the EBR
// 1 MiB before its partition, the extended partition to the disk's end),
// "classic" on cylinders of 255 x 63 (the EBR on the cylinder, its partition
// a track behind, a primary partition before and one after the extended
// one). $4 = "bootcode" writes boot code into sector 0.
constexpr const char* kMakeDisk = R"sh(
set -e
img=$1 layout=$2 n=$3 primaries=${5:-1}
put() {  # put <first sector> <sectors> <kind>: a file system made in a scratch file
  rm -f "$img.part"
  truncate -s $(($2 * 512)) "$img.part"
  if [ "$3" = ext4 ]; then /usr/sbin/mkfs.ext4 -q -F "$img.part"
  else /usr/sbin/mkfs.fat -F 16 -s 2 "$img.part" >/dev/null; fi
  dd if="$img.part" of="$img" bs=512 seek="$1" conv=notrunc,sparse status=none
  rm "$img.part"
}
kind() { [ $(($1 % 2)) = 0 ] && echo ext4 || echo fat; }
type() { [ $(($1 % 2)) = 0 ] && echo 83 || echo 6; }
if [ "$layout" = aligned ]; then
  M=2048 size=$((8 * 2048)) ext=$((1 + primaries * 10))  # ext: where the extended partition starts, in MiB
  truncate -s $(((ext + 1 + n * 9 + 3) * M * 512)) "$img"
  {
    echo "label: dos"; echo "label-id: 0x7c5e2a91"; echo "unit: sectors"
    for i in $(seq 0 $((primaries - 1))); do echo "start=$(((1 + i * 10) * M)), size=$((10 * M)), type=83"; done
    echo "start=$((ext * M)), type=5"
    for k in $(seq 0 $((n - 1))); do echo "start=$(((ext + 1 + k * 9) * M)), size=$size, type=$(type $k)"; done
  } | /usr/sbin/sfdisk -q "$img"
  for i in $(seq 0 $((primaries - 1))); do put $(((1 + i * 10) * M)) $((10 * M)) ext4; done
  for k in $(seq 0 $((n - 1))); do put $(((ext + 1 + k * 9) * M)) $size $(kind $k); done
else
  C=16065 size=$((2 * 16065 - 63))
  truncate -s $(((4 + n * 2 + 4 + 1) * C * 512)) "$img"
  {
    echo "label: dos"; echo "label-id: 0x2b8e0c53"; echo "unit: sectors"
    echo "start=63, size=$((4 * C - 63)), type=83"
    echo "start=$((4 * C)), size=$((n * 2 * C)), type=5"
    echo "start=$(((4 + n * 2) * C)), size=$((4 * C)), type=83"
    for k in $(seq 0 $((n - 1))); do echo "start=$(((4 + k * 2) * C + 63)), size=$size, type=$(type $k)"; done
  } | /usr/sbin/sfdisk -q "$img"
  put 63 $((4 * C - 63)) ext4
  put $(((4 + n * 2) * C)) $((4 * C)) ext4
  for k in $(seq 0 $((n - 1))); do put $(((4 + k * 2) * C + 63)) $size $(kind $k); done
fi
if [ "$4" = bootcode ]; then
  # boot code: 440 bytes that are not zero
  head -c 440 /dev/urandom | dd of="$img" bs=1 conv=notrunc status=none
fi
exit 0
)sh";

// The sectors of an image file, for the chain walk.
class ImageFile {
 public:
  explicit ImageFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR)) {}
  ~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Read(uint64_t lba, mbr::SectorBytes& sector) const {
    return ::pread(fd_, sector.data(), sector.size(), static_cast<off_t>(lba * 512)) == 512;
  }
  bool Write(uint64_t lba, std::span<const uint8_t> bytes) const {
    return ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(lba * 512)) ==
           static_cast<ssize_t>(bytes.size());
  }
  mbr::WalkedChain Walk(uint64_t start, uint64_t sectors) const {
    return mbr::WalkEbrChain([this](uint64_t lba, mbr::SectorBytes& s) { return Read(lba, s); }, start, sectors);
  }

 private:
  int fd_;
};

struct Extent {
  uint64_t start, sectors;
};

class MirkdaleChainE2e : public testing::Test {
 protected:
  void SetUp() override { image_ = scratch_ / "disk.img"; }

  void MakeDisk(const std::string& layout, int logical, const std::string& extra = "", int primaries = 1) {
    e2e::RunOptions o;
    o.args = {"-c", kMakeDisk, "make", image_.string(), layout, std::to_string(logical), extra,
              std::to_string(primaries)};
    const auto r = e2e::Run("/bin/bash", o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args, const std::string& disk,
                     const std::string& input = "") {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = disk;  // never the machine's own disks
    o.workDir = scratch_.Path().string();
    o.stdinBytes = input;
    return e2e::Run(e2e::ProgramPath(program), o);
  }

  // sfdisk --dump of an image, its device names cut to the partition number.
  static std::string Dump(const fs::path& image) {
    e2e::RunOptions o;
    o.args = {"--dump", image.string()};
    const auto r = e2e::Run("/usr/sbin/sfdisk", o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string dump = std::regex_replace(r.out, std::regex("^device: .*\n", std::regex::multiline), "");
    return std::regex_replace(dump, std::regex(image.string()), "disk");
  }

  // Every partition of the disk's table: the entries and the chain's logical partitions.
  static std::vector<Extent> Partitions(const fs::path& image) {
    const ImageFile disk(image);
    mbr::SectorBytes sector0{};
    EXPECT_TRUE(disk.Read(0, sector0));
    std::vector<Extent> out;
    for (int i = 1; i <= mbr::kEntryCount; ++i) {
      const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(sector0, i));
      if (e.PartType == 0) continue;
      if (!mbr::IsExtendedType(e.PartType)) {
        out.push_back({e.StartLba, e.SectorCount});
        continue;
      }
      const mbr::WalkedChain chain = disk.Walk(e.StartLba, e.SectorCount);
      EXPECT_EQ(chain.Stop, mbr::ChainStop::End);
      for (const mbr::LogicalPartition& l : chain.Logical) out.push_back({l.Start, l.Sectors});
    }
    return out;
  }

  // The table of sector 0 and of every EBR (or of the EBR at `only` in the
  // chain's order) is wiped: bytes 446 to 509.
  void WipeTables(std::optional<std::size_t> only = std::nullopt, bool keepMbr = false) {
    const ImageFile disk(image_);
    mbr::SectorBytes sector0{};
    ASSERT_TRUE(disk.Read(0, sector0));
    const auto extended = mbr::ExtendedEntryNumber(sector0);
    ASSERT_TRUE(extended);
    const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(sector0, *extended));
    std::vector<uint64_t> tables;
    if (!keepMbr) tables.push_back(0);
    const std::vector<mbr::ChainLink> links = disk.Walk(e.StartLba, e.SectorCount).Links;
    for (std::size_t i = 0; i < links.size(); ++i)
      if (!only || i == *only) tables.push_back(links[i].Table);
    for (const uint64_t table : tables) {
      mbr::SectorBytes s{};
      ASSERT_TRUE(disk.Read(table, s));
      std::fill(s.begin() + mbr::kTableOffset, s.begin() + 510, 0);
      ASSERT_TRUE(disk.Write(table, s));
    }
  }

  // fsck -n of each file system, read from a copy of its partition.
  void ExpectFileSystemsPass(const fs::path& image, const std::vector<Extent>& partitions) {
    for (const Extent& p : partitions) {
      const fs::path part = scratch_ / "part.img";
      {
        std::ifstream in(image, std::ios::binary);
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        in.seekg(static_cast<std::streamoff>(p.start * 512));
        std::vector<char> bytes(p.sectors * 512);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.write(bytes.data(), in.gcount());
      }
      const bool fat = ReadAll(part, 90).substr(54, 5) == "FAT16";
      e2e::RunOptions o;
      o.args = fat ? std::vector<std::string>{"-n", part.string()} : std::vector<std::string>{"-n", "-f", part.string()};
      const auto r = e2e::Run(fat ? "/usr/sbin/fsck.fat" : "/usr/sbin/e2fsck", o);
      EXPECT_EQ(r.exitCode, 0) << "at " << p.start << ": " << r.out << r.err;
    }
  }

  testkit::ScratchFolder scratch_{"mirkdale-chain"};
  fs::path image_;
};

}  // namespace

// The whole table comes back from what the search finds: written onto a copy
// (sector 0 from the recovered image, each EBR of the chain file at its
// sector) it is sfdisk's table of before, and every file system passes fsck.
// Six file systems without a chain come back as one primary and five logical
// partitions; three or four come back as primary partitions at their starts,
// and no chain is needed. vorstal /restore of the image does the same where it
// restores chains (it says so by naming the chain file).
TEST_F(MirkdaleChainE2e, WipedChainComesBackWithTheRecoveredChainFile) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools, e2fsprogs and wipefs are needed";
  struct Case {
    const char* layout;
    int logical;
    int primaries;                     // before the extended partition
    std::optional<std::size_t> wiped;  // the one EBR wiped, else all
    bool keepMbr = false;              // sector 0 stays whole
  };
  const Case cases[] = {{"aligned", 5, 1, {}}, {"aligned", 2, 3, {}}, {"aligned", 8, 1, {}}, {"aligned", 2, 1, {}},
                        {"classic", 3, 1, {}}, {"classic", 8, 1, {}},
                        // a chain broken in the middle: found in pieces, one table again
                        {"aligned", 6, 1, 2},
                        // every EBR wiped, sector 0 whole: its extended entry says where the chain was
                        {"aligned", 2, 1, {}, true}, {"classic", 2, 1, {}, true}};
  for (const Case& c : cases) {
    const bool classic = c.layout == std::string("classic");
    SCOPED_TRACE(std::string(c.layout) + " with " + std::to_string(c.primaries) + " primary and " +
                 std::to_string(c.logical) + " logical partitions" + (c.wiped ? ", one EBR wiped" : "") +
                 (c.keepMbr ? ", sector 0 whole" : ""));
    MakeDisk(c.layout, c.logical, "", c.primaries);
    const std::string original = Dump(image_);
    const std::vector<Extent> partitions = Partitions(image_);
    ASSERT_EQ(partitions.size(), static_cast<std::size_t>(c.logical + c.primaries + (classic ? 1 : 0)));
    WipeTables(c.wiped, c.keepMbr);
    ASSERT_EQ(Partitions(image_).size(), c.keepMbr ? partitions.size() - static_cast<std::size_t>(c.logical) : 0u);
    // More than four entries can hold, or the MBR names the extended partition: the chain comes back.
    const bool chained = partitions.size() > static_cast<std::size_t>(mbr::kEntryCount) || c.keepMbr;

    const std::string disk = image_.string() + (classic ? ",heads=255,sectors=63" : "");
    const auto scan = Run("mirkdale", {"scan", "/r"}, disk);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_EQ(scan.out.find("\n" + std::to_string(c.logical) + " logical partitions saved to SCAN.EBR\n") !=
                  std::string::npos,
              chained)
        << scan.out;

    // The image: one extended entry at most; the chain file belongs to it.
    const std::string imageBytes = ReadAll(scratch_ / "SCAN.MBR");
    ASSERT_EQ(imageBytes.size(), 520u);
    const auto image = mbr::MbrImage::FromFileBytes(std::span(reinterpret_cast<const uint8_t*>(imageBytes.data()), 520));
    ASSERT_TRUE(image);
    int extendedEntries = 0;
    for (int i = 1; i <= mbr::kEntryCount; ++i)
      extendedEntries += mbr::IsExtendedType(mbr::PartitionEntry::FromBytes(mbr::SectorEntry(image->Sector(), i)).PartType);
    EXPECT_EQ(extendedEntries, chained ? 1 : 0);
    const std::string chainBytes = ReadAll(scratch_ / "SCAN.EBR");
    const auto chain = mbr::DecodeChainFile(std::span(reinterpret_cast<const uint8_t*>(chainBytes.data()), chainBytes.size()));
    ASSERT_EQ(chain.has_value(), chained);
    if (chain) {
      EXPECT_TRUE(mbr::ChainBelongsTo(*chain, image->Sector()));
      // bound to the image it was written with
      EXPECT_EQ(chain->Fingerprint, mbr::FingerprintOf(std::span(reinterpret_cast<const uint8_t*>(imageBytes.data()), 520)));
      EXPECT_EQ(chain->Records.size(), static_cast<std::size_t>(c.logical));
    }

    // Written onto a copy, as a restore of both would write them.
    const fs::path copy = scratch_ / "copy.img";
    fs::copy_file(image_, copy, fs::copy_options::overwrite_existing);
    {
      const ImageFile target(copy);
      ASSERT_TRUE(target.Write(0, image->Sector()));
      for (const mbr::ChainLink& record : chain ? chain->Records : std::vector<mbr::ChainLink>{}) {
        // an EBR goes where an EBR was: nothing but zeros or a table there
        mbr::SectorBytes before{};
        ASSERT_TRUE(target.Read(record.Table, before));
        EXPECT_TRUE(std::all_of(before.begin(), before.begin() + mbr::kTableOffset, [](uint8_t b) { return b == 0; }))
            << "EBR at " << record.Table;
        ASSERT_TRUE(target.Write(record.Table, record.Sector));
      }
    }
    const std::vector<Extent> recovered = Partitions(copy);
    if (chained) {
      recoverytest::ExpectFileSystemSizes(Dump(copy), original);
    } else {
      // every partition at its start, as a primary one
      ASSERT_EQ(recovered.size(), partitions.size());
      for (std::size_t i = 0; i < recovered.size(); ++i) EXPECT_EQ(recovered[i].start, partitions[i].start);
    }
    ExpectFileSystemsPass(copy, recovered);

    // vorstal /restore of the image and its chain file on another copy.
    if (chained) {
      fs::copy_file(image_, copy, fs::copy_options::overwrite_existing);
      const auto restore = Run("vorstal", {"SCAN.MBR", "/restore"}, copy.string() + disk.substr(image_.string().size()),
                               "yyyy");
      EXPECT_NE(restore.out.find("logical partitions restored from SCAN.EBR"), std::string::npos) << restore.out;
      EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
      recoverytest::ExpectFileSystemSizes(Dump(copy), original);
      ExpectFileSystemsPass(copy, Partitions(copy));
    }
    for (const char* name : {"SCAN.MBR", "SCAN.EBR"}) fs::remove(scratch_ / name);
    fs::remove(image_);
  }
}

// wipefs -a erases only the 0x55 0xAA of sector 0: the recovered image keeps
// the boot code and the disk signature, and restoring it gives the sector
// and the table of before, label-id included.
TEST_F(MirkdaleChainE2e, WipefsKeepsTheBootCodeAndDiskSignature) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools, e2fsprogs and wipefs are needed";
  MakeDisk("aligned", 2, "bootcode");
  const std::string original = Dump(image_);
  const std::string bootArea = ReadAll(image_, 446);
  e2e::RunOptions o;
  // --force: on an image file (no whole disk) wipefs would take the table for a nested one
  o.args = {"-a", "-q", "--force", image_.string()};
  ASSERT_EQ(e2e::Run("/usr/sbin/wipefs", o).exitCode, 0);
  ASSERT_EQ(ReadAll(image_, 512).substr(510), std::string(2, '\0'));  // the signature is gone

  const auto scan = Run("mirkdale", {"scan", "/r"}, image_.string());
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_NE(scan.out.find("\n  Boot code and disk signature from the disk\n"), std::string::npos) << scan.out;
  EXPECT_EQ(ReadAll(scratch_ / "SCAN.MBR").substr(8, 446), bootArea);

  const auto restore = Run("vorstal", {"SCAN.MBR", "/restore"}, image_.string(), "yyyy");
  ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_EQ(ReadAll(image_, 446), bootArea);
  EXPECT_EQ(Dump(image_), original);
}

// A disk of exactly 2^32 sectors is searched to its end: a FAT32 from sector
// 2048 to the last sector is found. On a disk 1 GiB larger the sectors beyond
// 2^32 are named as not searched.
TEST_F(MirkdaleChainE2e, TwoTebibyteDisksAreSearchedToSector2To32) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools, e2fsprogs and wipefs are needed";
  constexpr uint64_t kLba = uint64_t{1} << 32;
  {
    std::ofstream(image_).close();
    fs::resize_file(image_, kLba * 512);
  }
  e2e::RunOptions o;
  o.args = {"-c",
            "printf 'label: dos\\nstart=2048, size=4294965248, type=c\\n' | /usr/sbin/sfdisk -q \"$1\" 2>/dev/null && "
            "/usr/sbin/mkfs.fat -F 32 -s 128 -f 1 --offset 2048 \"$1\" 2147482624 >/dev/null && "
            "dd if=/dev/zero of=\"$1\" bs=1 seek=446 count=64 conv=notrunc status=none",
            "make", image_.string()};
  const auto made = e2e::Run("/bin/bash", o);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // the FAT32's own size: mkfs.fat leaves the last sectors of its cluster out
  const std::regex found("\n  Entry 1: start 2 048, 4 294 965 [0-9]{3} sectors, type \\$0C, FAT32, not in the MBR\n");
  for (const uint64_t sectors : {kLba, kLba + (1u << 21)}) {
    SCOPED_TRACE(sectors);
    fs::resize_file(image_, sectors * 512);
    const auto scan = Run("mirkdale", {"scan", "/r"}, image_.string());
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_TRUE(std::regex_search(scan.out, found)) << scan.out;
    const bool beyond =
        scan.out.find("\n  Sectors 4 294 967 296 to 4 297 064 447 lie beyond the 2^32 sectors an MBR can address: "
                      "not searched\n") != std::string::npos;
    EXPECT_EQ(beyond, sectors > kLba) << scan.out;
  }
}

// The chain file would be written over the binary file just saved: refused
// before anything is written, as for the image and the protocol.
// The chain file goes before its image: a second recovery whose image cannot
// be written (here an earlier SCAN.MBR made read-only) leaves the earlier image
// beside the new chain file, which a restore refuses by its fingerprint; a
// chain file that cannot be written leaves the earlier image alone.
TEST_F(MirkdaleChainE2e, AnImageIsNeverPairedWithTheChainFileOfAnotherRun) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools, e2fsprogs and wipefs are needed";
  MakeDisk("aligned", 5, "");
  WipeTables();
  ASSERT_EQ(Run("mirkdale", {"scan", "/r"}, image_.string()).exitCode, 0);
  ASSERT_TRUE(fs::exists(scratch_ / "SCAN.EBR"));
  const std::string firstImage = ReadAll(scratch_ / "SCAN.MBR"), firstChain = ReadAll(scratch_ / "SCAN.EBR");
  // Another boot code on the disk: the next recovered image differs.
  {
    const ImageFile disk(image_);
    mbr::SectorBytes s{};
    ASSERT_TRUE(disk.Read(0, s));
    s[0] ^= 0xFF;
    ASSERT_TRUE(disk.Write(0, s));
  }
  fs::permissions(scratch_ / "SCAN.EBR", fs::perms::owner_read);
  EXPECT_NE(Run("mirkdale", {"scan", "/r"}, image_.string()).exitCode, 0);
  EXPECT_EQ(ReadAll(scratch_ / "SCAN.MBR"), firstImage);
  EXPECT_EQ(ReadAll(scratch_ / "SCAN.EBR"), firstChain);
  fs::permissions(scratch_ / "SCAN.EBR", fs::perms::owner_read | fs::perms::owner_write);

  fs::permissions(scratch_ / "SCAN.MBR", fs::perms::owner_read);
  EXPECT_NE(Run("mirkdale", {"scan", "/r"}, image_.string()).exitCode, 0);
  fs::permissions(scratch_ / "SCAN.MBR", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadAll(scratch_ / "SCAN.MBR"), firstImage);
  EXPECT_NE(ReadAll(scratch_ / "SCAN.EBR"), firstChain);
  const auto r = Run("vorstal", {"scan", "/restore"}, image_.string(), "yn");
  EXPECT_NE(r.out.find("SCAN.EBR is not restored: it was written with another image file (its fingerprint is not "
                       "that of the saved MBR)\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(scratch_ / "SCAN.UND"));
}

TEST_F(MirkdaleChainE2e, TheChainFileMayNotReplaceTheBinaryFile) {
  {
    std::ofstream(image_).close();
    fs::resize_file(image_, 64 << 20);
  }
  const auto r = Run("mirkdale", {"scan.ebr", "/r"}, image_.string());
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_NE(r.out.find("The recovered chain file would replace the binary file SCAN.EBR"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(scratch_ / "SCAN.EBR"));
  EXPECT_FALSE(fs::exists(scratch_ / "SCAN.MBR"));
}
