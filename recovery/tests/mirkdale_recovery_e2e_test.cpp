// mirkdale's search for lost partitions as a user runs it: disks made with
// sfdisk, mkfs.fat, mkntfs, mkfs.ext4 and mkswap lose their partition table,
// mirkdale /r finds the partitions, and vorstal /restore of the recovered
// image on a copy gives back the table that sfdisk --dump showed before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "mbr/ebrchain.h"
#include "mbr/ebrchainfile.h"
#include "recovery/tests/dumplayout.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::Lines;
using testkit::ReadAll;

bool HaveTools() {
  return testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.fat", "/usr/sbin/mkntfs", "/usr/sbin/mkfs.ext4",
                             "/usr/sbin/mkswap", "/usr/bin/mformat"});
}

// Two layouts of a 32-cylinder disk (255 x 63), each with every kind the
// search knows. "classic": the first partition on the second track, the others
// on cylinders, logical partitions one track behind their table, a FAT16 that
// mkfs.fat rounds down, and a primary partition after the extended one, which
// ends with its chain. "aligned": everything on 1 MiB, an ext4 of 24 MiB in a
// partition of 40 MiB, and the extended partition last, which sfdisk makes
// reach the disk's end. $2 names a boot sector to damage afterwards.
constexpr const char* kMakeDisk = R"sh(
set -e
img=$1
C=16065
truncate -s $((32 * C * 512)) "$img"
put() {  # put <file system image> <first sector>
  dd if="$1" of="$img" bs=512 seek="$2" conv=notrunc,sparse status=none
  rm "$1"
}
part() {  # part <first sector> <sectors>: a scratch image of a partition's size
  rm -f "$img.part"
  truncate -s $(($2 * 512)) "$img.part"
}
if [ "$2" = classic ] || [ "$2" = classic-ntfs ]; then
  /usr/sbin/sfdisk -q "$img" <<LAYOUT
label: dos
label-id: 0x1a2b3c4d
unit: sectors
start=63, size=$((4 * C - 63)), type=6
start=$((4 * C)), size=$((4 * C)), type=7
start=$((8 * C)), size=$((16 * C)), type=5
start=$((24 * C)), size=$((8 * C)), type=83
start=$((8 * C + 63)), size=$((8 * C - 63)), type=c
start=$((16 * C + 63)), size=$((8 * C - 63)), type=82
LAYOUT
  /usr/sbin/mkfs.fat -F 16 --offset 63 -h 63 -g 255/63 "$img" 32000 >/dev/null 2>&1
  part $((4 * C)) $((4 * C)); /usr/sbin/mkntfs -F -Q -q -p $((4 * C)) -H 255 -S 63 "$img.part" >/dev/null 2>&1
  put "$img.part" $((4 * C))
  part $((24 * C)) $((8 * C)); /usr/sbin/mkfs.ext4 -q -F "$img.part"; put "$img.part" $((24 * C))
  /usr/sbin/mkfs.fat -F 32 -s 1 --offset $((8 * C + 63)) -h $((8 * C + 63)) -g 255/63 "$img" $(((8 * C - 63) / 2)) >/dev/null 2>&1
  part $((16 * C + 63)) $((8 * C - 63)); /usr/sbin/mkswap -q "$img.part"; put "$img.part" $((16 * C + 63))
  [ "$2" = classic-ntfs ] && dd if=/dev/zero of="$img" bs=512 seek=$((4 * C)) count=1 conv=notrunc status=none
else
  M=2048
  /usr/sbin/sfdisk -q "$img" <<LAYOUT
label: dos
label-id: 0x5e6f7a8b
unit: sectors
start=$M, size=$((70 * M)), type=c
start=$((71 * M)), size=$((40 * M)), type=83
start=$((111 * M)), size=$((30 * M)), type=7
start=$((141 * M)), type=5
start=$((142 * M)), size=$((50 * M)), type=6
start=$((193 * M)), size=$((56 * M)), type=82
LAYOUT
  /usr/sbin/mkfs.fat -F 32 -s 1 --offset $M "$img" $((70 * M / 2)) >/dev/null 2>&1
  part $((71 * M)) $((40 * M)); /usr/sbin/mkfs.ext4 -q -F "$img.part" 24M; put "$img.part" $((71 * M))
  part $((111 * M)) $((30 * M)); /usr/sbin/mkntfs -F -Q -q -p $((111 * M)) "$img.part" >/dev/null 2>&1
  put "$img.part" $((111 * M))
  /usr/sbin/mkfs.fat -F 16 --offset $((142 * M)) "$img" $((50 * M / 2)) >/dev/null 2>&1
  part $((193 * M)) $((56 * M)); /usr/sbin/mkswap -q "$img.part"; put "$img.part" $((193 * M))
  [ "$2" = aligned-fat32 ] && dd if=/dev/zero of="$img" bs=512 seek=$M count=1 conv=notrunc status=none
fi
exit 0
)sh";

class MirkdaleRecoveryE2e : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    image_ = dir_ / "disk.img";
  }

  void MakeDisk(const std::string& layout) {
    e2e::RunOptions o;
    o.args = {"-c", kMakeDisk, "make", image_.string(), layout};
    const auto r = e2e::Run("/bin/bash", o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // sfdisk --dump of an image, its device names cut to the partition number.
  std::string Dump(const fs::path& image) {
    e2e::RunOptions o;
    o.args = {"--dump", image.string()};
    const auto r = e2e::Run("/usr/sbin/sfdisk", o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string dump = std::regex_replace(r.out, std::regex("^device: .*\n", std::regex::multiline), "");
    return std::regex_replace(dump, std::regex(image.string()), "disk");
  }

  // Bytes [from, from + count) of the image become zero.
  void Wipe(uint64_t from, uint64_t count) {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(from));
    f << std::string(count, '\0');
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args, const fs::path& disk,
                     const std::string& input = "") {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = disk.string();  // never the machine's own disks
    o.workDir = dir_.string();
    o.stdinBytes = input;
    return e2e::Run(e2e::ProgramPath(program), o);
  }

  // The lines of the search's result on the screen.
  static std::vector<std::string> Result(const std::string& screen) {
    std::vector<std::string> lines = Lines(screen, "\n");
    const auto from = std::find(lines.begin(), lines.end(), "Search for lost partitions:");
    return from == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(from + 2, lines.end());
  }

  testkit::ScratchFolder scratch_{"mirkdale-recovery"};
  fs::path dir_;
  fs::path image_;
};

}  // namespace

// Wipe the table, search, restore the recovered image on a copy: sfdisk sees the
// table it saw before, the label id included (the wipe keeps the disk signature).
TEST_F(MirkdaleRecoveryE2e, WipedTableComesBackThroughVorstal) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools, ntfs-3g, e2fsprogs and mtools are needed";
  struct Case {
    const char* layout;
    std::vector<std::string> result;  // the lines about the partitions
    std::string repaired = "";  // the volume whose boot sector goes back from its backup
  };
  const Case cases[] = {
      {"classic",
       {"  Entry 1: start 63, 63 945 sectors, type $06, FAT16, not in the MBR",
        "  Entry 2: start 64 260, 64 260 sectors, type $07, NTFS, not in the MBR",
        "  Entry 3: start 128 520, 257 040 sectors, type $05, extended partition with 2 logical partitions, not in the MBR",
        "    Logical: start 128 583, 128 457 sectors, type $0C, FAT32",
        "    Logical: start 257 103, 128 457 sectors, type $82, Linux swap",
        "  Entry 4: start 385 560, 128 520 sectors, type $83, ext4, not in the MBR"}},
      {"classic-ntfs",
       {"  Entry 1: start 63, 63 945 sectors, type $06, FAT16, not in the MBR",
        "  Entry 2: start 64 260, 64 260 sectors, type $07, NTFS from its backup boot sector, not in the MBR",
        "  Entry 3: start 128 520, 257 040 sectors, type $05, extended partition with 2 logical partitions, not in the MBR",
        "    Logical: start 128 583, 128 457 sectors, type $0C, FAT32",
        "    Logical: start 257 103, 128 457 sectors, type $82, Linux swap",
        "  Entry 4: start 385 560, 128 520 sectors, type $83, ext4, not in the MBR"},
       "NTFS at 64 260"},
      {"aligned",
       {"  Entry 1: start 2 048, 143 360 sectors, type $0C, FAT32, not in the MBR",
        "  Entry 2: start 145 408, 49 152 sectors, type $83, ext4, not in the MBR",
        "  Entry 3: start 227 328, 61 440 sectors, type $07, NTFS, not in the MBR",
        "  Entry 4: start 288 768, 225 312 sectors, type $05, extended partition with 2 logical partitions, not in the MBR",
        "    Logical: start 290 816, 102 400 sectors, type $06, FAT16",
        "    Logical: start 395 264, 114 688 sectors, type $82, Linux swap"}},
      {"aligned-fat32",
       {"  Entry 1: start 2 048, 143 360 sectors, type $0C, FAT32 from its backup boot sector, not in the MBR",
        "  Entry 2: start 145 408, 49 152 sectors, type $83, ext4, not in the MBR",
        "  Entry 3: start 227 328, 61 440 sectors, type $07, NTFS, not in the MBR",
        "  Entry 4: start 288 768, 225 312 sectors, type $05, extended partition with 2 logical partitions, not in the MBR",
        "    Logical: start 290 816, 102 400 sectors, type $06, FAT16",
        "    Logical: start 395 264, 114 688 sectors, type $82, Linux swap"},
       "FAT32 at 2 048"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    MakeDisk(c.layout);
    const std::string original = Dump(image_);
    Wipe(446, 64);  // bytes 446 to 509: the four entries

    // the classic layout is made for a BIOS of 255 heads, as disks over 8 GiB have
    const fs::path disk = image_.string() + (std::string(c.layout).starts_with("classic") ? ",heads=255,sectors=63" : "");
    const auto scan = Run("mirkdale", {"scan", "/p", "/r"}, disk);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    const std::vector<std::string> result = Result(scan.out);
    ASSERT_GE(result.size(), c.result.size()) << scan.out;
    EXPECT_EQ(std::vector<std::string>(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(c.result.size())),
              c.result);
    std::vector<std::string> saved = {"Recovered table saved to SCAN.MBR", "2 logical partitions saved to SCAN.EBR"};
    std::vector<std::string> last = {"  4 partitions found, 4 of them in the table", "  Boot code and disk signature from the disk"};
    if (!c.repaired.empty()) {
      saved.push_back("Boot sectors of 1 volume to put back saved to SCAN.BSR");
      last.insert(last.begin() + 1, "  Boot sector of the " + c.repaired + " damaged: its backup (1 sector) goes back with the recovered table");
    }
    EXPECT_EQ(std::vector<std::string>(result.end() - static_cast<std::ptrdiff_t>(saved.size()), result.end()), saved);
    // the protocol holds the same result lines after the report's
    const std::vector<std::string> protocol = Lines(ReadAll(dir_ / "SCAN.TXT"), "\r\n");
    ASSERT_GE(protocol.size(), last.size());
    EXPECT_EQ(std::vector<std::string>(protocol.end() - static_cast<std::ptrdiff_t>(last.size()), protocol.end()), last);
    EXPECT_NE(std::search(protocol.begin(), protocol.end(), c.result.begin(), c.result.end()), protocol.end());
    EXPECT_EQ(ReadAll(dir_ / "SCAN.MBR").size(), 520u);

    const fs::path copy = dir_ / "copy.img";
    fs::copy_file(image_, copy, fs::copy_options::overwrite_existing);
    const auto restore = Run("vorstal", {"SCAN.MBR", "/restore"}, copy.string() + disk.string().substr(image_.string().size()), "yy");
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    // the chain file's line follows where the layout has logical partitions
    EXPECT_NE(restore.out.find("MBR successfully restored!\n"), std::string::npos) << restore.out;
    EXPECT_EQ(restore.out.find("Error"), std::string::npos) << restore.out;
    // one question only: the header is the disk's geometry as vorstal saves it
    EXPECT_EQ(restore.out.find("does not match"), std::string::npos) << restore.out;
    // each partition of its file system's size; the ext4 was made smaller than its partition
    recoverytest::ExpectFileSystemSizes(Dump(copy), original, {{145408, 49152}});
    fs::remove(image_);
  }
}

// On an intact disk the recovered table is the MBR as it is, active flag and
// CHS bytes included, but for the extended partition: the last one found, it
// reaches the disk's end (sector 262 143, in the part of a cylinder after the
// last whole one), where the MBR's entry ends with its chain. Without /r the
// protocol is what it always was, and with it the report's lines come first,
// unchanged.
TEST_F(MirkdaleRecoveryE2e, IntactSampleDiskGivesItsOwnTable) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools and mtools are needed";
  e2e::RunOptions o;
  o.args = {(fs::path(MBR_SOURCE_DIR) / "scripts/make-sample.sh").string(), image_.string()};
  ASSERT_EQ(e2e::Run("/bin/bash", o).exitCode, 0);
  const fs::path disk = image_.string() + ",heads=255,sectors=63";

  auto r = Run("mirkdale", {"plain", "/p"}, disk);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Run("mirkdale", {"found", "/p", "/r"}, disk);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string plain = ReadAll(dir_ / "PLAIN.TXT");
  const std::string found = ReadAll(dir_ / "FOUND.TXT");
  EXPECT_EQ(found.substr(0, plain.size()), plain);
  EXPECT_TRUE(found.substr(plain.size()).starts_with("\r\nSearch for lost partitions:\r\n")) << found.substr(plain.size());
  EXPECT_EQ(Result(r.out), (std::vector<std::string>{
                               "  Entry 1: active, start 63, 64 197 sectors, type $06, FAT16, in the MBR",
                               "  Entry 2: start 64 260, 192 780 sectors, type $05, extended partition with 2 "
                               "logical partitions, in the MBR",
                               "    Logical: start 64 323, 96 327 sectors, type $06, FAT16",
                               "    Logical: start 160 713, 96 327 sectors, type $83, not recognised",
                               "  2 partitions found, 2 of them in the table",
                               "  Boot code and disk signature from the disk",
                               "Data saved to FOUND.BIN",
                               "Protocol saved to FOUND.TXT",
                               "Recovered table saved to FOUND.MBR",
                               "2 logical partitions saved to FOUND.EBR",
                           }));
  const std::string image = ReadAll(dir_ / "FOUND.MBR");
  ASSERT_EQ(image.size(), 520u);
  EXPECT_EQ(image.substr(0, 8), std::string("\x10\x00\xFF\x00\x3F\x00\x00\x02", 8));  // 16 x 255 x 63, 512
  EXPECT_EQ(image.substr(8), ReadAll(image_, 512));
  // The chain file's fresh EBRs lie where the disk's are and define the same logical partitions.
  const std::string chainBytes = ReadAll(dir_ / "FOUND.EBR");
  const auto chain = mbr::DecodeChainFile(std::span(reinterpret_cast<const uint8_t*>(chainBytes.data()), chainBytes.size()));
  ASSERT_TRUE(chain);
  EXPECT_TRUE(mbr::ChainBelongsTo(*chain, std::span<const uint8_t, 512>(
                                              reinterpret_cast<const uint8_t*>(image.data()) + 8, 512)));
  std::ifstream sectors(image_, std::ios::binary);
  const mbr::WalkedChain onDisk = mbr::WalkEbrChain(
      [&](uint64_t lba, mbr::SectorBytes& s) {
        sectors.seekg(static_cast<std::streamoff>(lba * 512));
        return static_cast<bool>(sectors.read(reinterpret_cast<char*>(s.data()), 512));
      },
      64260, 192780);
  EXPECT_EQ(mbr::LogicalPartitions(*chain), onDisk.Logical);
}

// A disk whose sector 0 is all zero takes the boot code from Default.mbr; a
// blank disk gives no table, and no image file is written.
TEST_F(MirkdaleRecoveryE2e, BootCodeFromDefaultMbrAndNothingFound) {
  if (!HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools, ntfs-3g, e2fsprogs and mtools are needed";
  const fs::path defaultMbr = fs::path(e2e::BinDir()) / "Default.mbr";
  if (!fs::exists(defaultMbr)) GTEST_SKIP() << "this build makes no Default.mbr";
  MakeDisk("aligned");
  Wipe(0, 512);
  auto r = Run("mirkdale", {"scan", "/r"}, image_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string image = ReadAll(dir_ / "SCAN.MBR");
  ASSERT_EQ(image.size(), 520u);
  EXPECT_EQ(image.substr(8, 446), ReadAll(defaultMbr).substr(8, 446));
  EXPECT_EQ(image.substr(518), "\x55\xAA");

  fs::remove(dir_ / "SCAN.MBR");
  std::ofstream(dir_ / "blank.img").close();
  fs::resize_file(dir_ / "blank.img", 64 << 20);
  r = Run("mirkdale", {"scan", "/r"}, dir_ / "blank.img");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> result = Result(r.out);
  EXPECT_EQ(result, (std::vector<std::string>{"  No partitions found", "Data saved to SCAN.BIN",
                                              "No partition found: no recovered table written"}));
  EXPECT_FALSE(fs::exists(dir_ / "SCAN.MBR"));
  // the image's name may not be the binary file's
  r = Run("mirkdale", {"scan.mbr", "/r"}, dir_ / "blank.img");
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_FALSE(fs::exists(dir_ / "SCAN.MBR"));
}
