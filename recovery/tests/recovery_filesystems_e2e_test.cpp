// The search for lost partitions on disks made with each file system's own
// Debian tools: a primary and a logical partition of it, on 1 MiB and on
// cylinders, the MBR's table wiped. mirkdale /r names both with their
// original start and size, vorstal /restore of the recovered image gives back
// the table sfdisk showed, and each file system's checker passes on it. Then
// the ext superblock copies, and a stale file system of an older layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "mbr/ebrchain.h"
#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"
#include "mbr/partitiontypes.h"
#include "recovery/tests/dumplayout.h"
#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::Lines;

// make <image> <kind> <mib|cyl> <MiB>: a primary partition of the kind, then
// an extended partition to the disk's end holding one logical partition of
// the same kind and size. check <image> <kind> <first sector> <sectors>: the
// kind's checker on that partition (a copy of it, or a loop device). Exit
// code 77: no loop device can be had here.
constexpr const char* kDisks = R"sh(
set -e
export PATH=$PATH:/usr/sbin:/sbin
what=$1 img=$2 kind=$3
M=2048 C=16065
format() {  # format <file>
  case $kind in
    btrfs) mkfs.btrfs -q -f "$1" ;;
    xfs) mkfs.xfs -q -f "$1" ;;
    exfat) mkfs.exfat "$1" ;;
    f2fs) mkfs.f2fs -q -f "$1" ;;
    jfs) mkfs.jfs -q "$1" ;;
    nilfs2) mkfs.nilfs2 -q -f "$1" ;;
    reiserfs) mkfs.reiserfs -q -f "$1" ;;
    lvm) dev=$(losetup -f --show "$1") || exit 77; pvcreate -q -ff -y "$dev"; rc=$?; losetup -d "$dev"; return $rc ;;
    luks1) cryptsetup luksFormat -q --type luks1 --pbkdf-force-iterations 1000 "$1" <<<pw ;;
    luks2) cryptsetup luksFormat -q --type luks2 --pbkdf pbkdf2 --pbkdf-force-iterations 1000 "$1" <<<pw ;;
  esac >/dev/null 2>&1
}
if [ "$what" = place ]; then  # place <image> <kind> <first sector> <sectors>: a file system of exactly that size there
  first=$4 count=$5
  rm -f "$img.part"
  truncate -s $((count * 512)) "$img.part"
  format "$img.part"
  dd if="$img.part" of="$img" bs=512 seek=$first conv=notrunc,sparse status=none
  rm -f "$img.part"
  exit 0
fi
if [ "$what" = make ]; then
  align=$4 size=$5
  case $kind in lvm) t=8e ;; exfat) t=7 ;; *) t=83 ;; esac
  if [ "$align" = mib ]; then
    n=$((size * M)) a=$M e=$((M + size * M)); l=$((e + M)); end=$((l + n))
  else
    cyl=$(((size * M + C - 1) / C + 1)); n=$((cyl * C - 63)) a=63 e=$((cyl * C)); l=$((e + 63)); end=$((2 * cyl * C))
  fi
  truncate -s $((end * 512)) "$img"
  /usr/sbin/sfdisk -q "$img" <<LAYOUT
label: dos
label-id: 0x2468ace0
unit: sectors
start=$a, size=$n, type=$t
start=$e, type=5
start=$l, size=$n, type=$t
LAYOUT
  for first in $a $l; do
    rm -f "$img.part"
    truncate -s $((n * 512)) "$img.part"
    format "$img.part"
    dd if="$img.part" of="$img" bs=512 seek=$first conv=notrunc,sparse status=none
  done
  rm -f "$img.part"
  exit 0
fi
first=$4 count=$5
part=$img.check
rm -f "$part"
dd if="$img" of="$part" bs=512 skip=$first count=$count conv=sparse status=none
case $kind in
  btrfs) btrfs check --readonly "$part" ;;
  xfs) xfs_repair -n -f "$part" ;;
  exfat) fsck.exfat -n "$part" ;;
  f2fs) fsck.f2fs --dry-run "$part" ;;
  jfs) jfs_fsck -n -f "$part" ;;
  reiserfs) reiserfsck --check --yes -q "$part" ;;
  lvm) dev=$(losetup -f --show "$part") || exit 77; pvck "$dev"; rc=$?; losetup -d "$dev"; exit $rc ;;
  luks1 | luks2) cryptsetup isLuks "$part" ;;
  nilfs2) dev=$(losetup -f --show "$part") || exit 77; nilfs-tune -l "$dev"; rc=$?; losetup -d "$dev"; exit $rc ;;  # no checker: its superblock is read
esac >/dev/null 2>&1
)sh";

struct Kind {
  const char* name;     // in the script
  const char* shown;    // in the result line
  const char* type;     // the partition type's two digits
  int mib;              // the file system's size: what its mkfs needs at least
  std::vector<const char*> tools;
};

const Kind kKinds[] = {
    {"btrfs", "btrfs", "83", 120, {"/usr/sbin/mkfs.btrfs", "/usr/bin/btrfs"}},
    {"xfs", "XFS", "83", 300, {"/usr/sbin/mkfs.xfs", "/usr/sbin/xfs_repair"}},
    {"exfat", "exFAT", "07", 40, {"/usr/sbin/mkfs.exfat", "/usr/sbin/fsck.exfat"}},
    {"f2fs", "F2FS", "83", 64, {"/usr/sbin/mkfs.f2fs", "/usr/sbin/fsck.f2fs"}},
    {"jfs", "JFS", "83", 40, {"/usr/sbin/mkfs.jfs", "/usr/sbin/jfs_fsck"}},
    {"nilfs2", "NILFS2", "83", 130, {"/usr/sbin/mkfs.nilfs2", "/usr/sbin/nilfs-tune", "/usr/sbin/losetup"}},
    {"reiserfs", "ReiserFS", "83", 40, {"/usr/sbin/mkfs.reiserfs", "/usr/sbin/reiserfsck"}},
    {"lvm", "LVM2 physical volume", "8E", 40, {"/usr/sbin/pvcreate", "/usr/sbin/pvck", "/usr/sbin/losetup"}},
    {"luks1", "LUKS1", "83", 40, {"/usr/sbin/cryptsetup"}},
    {"luks2", "LUKS2", "83", 40, {"/usr/sbin/cryptsetup"}},
};

class RecoveryE2e : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    image_ = dir_ / "disk.img";
  }

  e2e::RunResult Script(std::vector<std::string> args) {
    e2e::RunOptions o;
    o.args = {"-c", kDisks, "disks"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    return e2e::Run("/bin/bash", o);
  }

  e2e::RunResult Shell(const std::string& script) {
    e2e::RunOptions o;
    o.args = {"-c", "set -e; export PATH=$PATH:/usr/sbin:/sbin; img=" + image_.string() + "; M=2048\n" + script};
    return e2e::Run("/bin/bash", o);
  }

  std::string Dump(const fs::path& image) {
    e2e::RunOptions o;
    o.args = {"--dump", image.string()};
    const auto r = e2e::Run("/usr/sbin/sfdisk", o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string dump = std::regex_replace(r.out, std::regex("^device: .*\n", std::regex::multiline), "");
    return std::regex_replace(dump, std::regex(image.string()), "disk");
  }

  // Bytes 446 to 509: the MBR's four entries.
  void WipeTable() {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(446);
    f << std::string(64, '\0');
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args, const std::string& disk,
                     const std::string& input = "") {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.env["BIOS_DISKS"] = disk;  // never the machine's own disks
    o.workDir = dir_.string();
    o.stdinBytes = input;
    return e2e::Run(e2e::ProgramPath(program), o);
  }

  // mirkdale /r on the image: the lines of the search's result.
  std::vector<std::string> Search(const std::string& settings = "") {
    const auto r = Run("mirkdale", {"scan", "/r"}, image_.string() + settings);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out, "\n");
    const auto from = std::find(lines.begin(), lines.end(), "Search for lost partitions:");
    return from == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(from + 2, lines.end());
  }

  testkit::ScratchFolder scratch_{"recovery-filesystems"};
  fs::path dir_;
  fs::path image_;
};

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), " ");
  return digits;
}

class EachFileSystem : public RecoveryE2e, public testing::WithParamInterface<Kind> {};

void PrintTo(const Kind& k, std::ostream* out) { *out << k.name; }

}  // namespace

TEST_P(EachFileSystem, PrimaryAndLogicalComeBackWithTheirStartAndSize) {
  const Kind& k = GetParam();
  std::vector<const char*> tools = k.tools;
  tools.push_back("/usr/sbin/sfdisk");
  for (const char* tool : tools) {
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing (scripts/setup.sh)";
  }
  for (const std::string& align : {std::string("mib"), std::string("cyl")}) {
    SCOPED_TRACE(align);
    const auto made = Script({"make", image_.string(), k.name, align, std::to_string(k.mib)});
    if (made.exitCode == 77) GTEST_SKIP() << "no loop device for " << k.name;
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string original = Dump(image_);
    WipeTable();

    // The layout of the script: a primary partition, the extended one after it, its logical one.
    const uint64_t cylinder = 16065;
    const uint64_t cylinders = (uint64_t(k.mib) * 2048 + cylinder - 1) / cylinder + 1;
    const bool mib = align == "mib";
    const uint64_t sectors = mib ? uint64_t(k.mib) * 2048 : cylinders * cylinder - 63;
    const uint64_t first = mib ? 2048 : 63;
    const uint64_t extended = mib ? 2048 + sectors : cylinders * cylinder;
    const uint64_t logical = mib ? extended + 2048 : extended + 63;
    const uint64_t extendedSectors = mib ? 2048 + sectors : cylinders * cylinder;
    const std::string settings = mib ? "" : ",heads=255,sectors=63";
    // Each gets its file system's own size, which on cylinders mkfs may have rounded down below its partition's.
    const std::string type = std::string(" sectors, type \\$") + k.type + ", " + k.shown;
    const std::string size = mib ? Grouped(sectors) : "[0-9 ]+";
    // LUKS records no size: the primary one reaches up to the extended partition
    const std::string unrecorded = std::string(k.name).starts_with("luks") ? " of unrecorded size, up to the next partition" : "";
    const std::vector<std::string> expected = {
        "  Entry 1: start " + Grouped(first) + ", " + size + type + unrecorded + ", not in the MBR",
        "  Entry 2: start " + Grouped(extended) + ", " + (mib ? Grouped(extendedSectors) : "[0-9 ]+") +
            " sectors, type \\$05, extended partition with 1 logical partition, not in the MBR",
        "    Logical: start " + Grouped(logical) + ", " + size + type,
        "  2 partitions found, 2 of them in the table"};
    const std::vector<std::string> result = Search(settings);
    ASSERT_GE(result.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(std::regex_match(result[i], std::regex(expected[i]))) << result[i];
    ASSERT_GE(result.size(), 2u);
    EXPECT_EQ(result[result.size() - 2], "Recovered table saved to SCAN.MBR");
    EXPECT_EQ(result.back(), "1 logical partition saved to SCAN.EBR");

    const fs::path copy = dir_ / "copy.img";
    fs::copy_file(image_, copy, fs::copy_options::overwrite_existing);
    const auto restore = Run("vorstal", {"SCAN.MBR", "/restore"}, copy.string() + settings, "yy");
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    const std::string recovered = Dump(copy);
    if (mib) {
      EXPECT_EQ(recovered, original);
    } else {
      recoverytest::ExpectFileSystemSizes(recovered, original);
    }
    std::string header;
    std::vector<recoverytest::DumpEntry> entries;
    recoverytest::ParseDump(recovered, header, entries);
    for (const recoverytest::DumpEntry& e : entries) {
      if (e.type == "5") continue;
      const auto check = Script({"check", copy.string(), k.name, std::to_string(e.start), std::to_string(e.size)});
      if (check.exitCode == 77) GTEST_SKIP() << "no loop device to check " << k.name;
      EXPECT_EQ(check.exitCode, 0) << k.name << " at " << e.start << " fails its check";
    }
    fs::remove(copy);
    fs::remove(image_);
  }
}

INSTANTIATE_TEST_SUITE_P(Recovery, EachFileSystem, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// ext with 1 KiB blocks keeps a superblock copy at the start of group 1
// (8 193 blocks in): it names its group, so it is no partition of its own,
// and the FAT16 after the ext4 is found. A 4 KiB ext4 of two groups whose
// primary superblock is zeroed or unreadable comes back through the copy at
// its group 1, with its start and size.
TEST_F(RecoveryE2e, ExtSuperblockCopiesGiveTheirFileSystemsStart) {
  if (!testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.ext4", "/usr/sbin/mkfs.fat", "/usr/sbin/e2fsck"}))
    GTEST_SKIP() << "sfdisk, e2fsprogs and dosfstools are needed";
  const auto made = Shell(R"sh(
truncate -s 300M "$img"
sfdisk -q "$img" <<LAYOUT
label: dos
unit: sectors
start=$M, size=$((40 * M)), type=83
start=$((41 * M)), size=$((40 * M)), type=6
start=$((81 * M)), size=$((200 * M)), type=83
LAYOUT
truncate -s 40M "$img.part"; mkfs.ext4 -q -F -b 1024 "$img.part"
dd if="$img.part" of="$img" bs=1M seek=1 conv=notrunc,sparse status=none
mkfs.fat -F 16 --offset $((41 * M)) "$img" $((40 * 1024)) >/dev/null
rm "$img.part"; truncate -s 200M "$img.part"; mkfs.ext4 -q -F -b 4096 "$img.part"
dd if="$img.part" of="$img" bs=1M seek=81 conv=notrunc,sparse status=none
rm "$img.part"
)sh");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  WipeTable();
  const std::vector<std::string> intact = {
      "  Entry 1: start 2 048, 81 920 sectors, type $83, ext4, not in the MBR",
      "  Entry 2: start 83 968, 81 900 sectors, type $06, FAT16, not in the MBR",
      "  Entry 3: start 165 888, 409 600 sectors, type $83, ext4, not in the MBR",
      "  3 partitions found, 3 of them in the table"};
  std::vector<std::string> result = Search();
  result.resize(std::min(result.size(), intact.size()));
  EXPECT_EQ(result, intact);

  const std::string fromCopy = "  Entry 3: start 165 888, 409 600 sectors, type $83, ext4 from a backup superblock, not in the MBR";
  // the primary superblock (bytes 1024 to 2047 of the partition) zeroed; then intact but unreadable
  for (const std::string& settings : {std::string(), std::string(",badsector=165890")}) {
    SCOPED_TRACE(settings);
    if (settings.empty()) {
      ASSERT_EQ(Shell("cp \"$img\" \"$img.kept\"; dd if=/dev/zero of=\"$img\" bs=512 seek=$((165888 + 2)) count=2 conv=notrunc status=none").exitCode, 0);
    } else {
      ASSERT_EQ(Shell("mv \"$img.kept\" \"$img\"").exitCode, 0);
    }
    result = Search(settings);
    ASSERT_GE(result.size(), 3u);
    EXPECT_EQ(result[2], fromCopy);
    // the two ext4 and the line of the e2fsck that repairs the one from its copy of group 1
    EXPECT_EQ(std::count_if(result.begin(), result.end(), [](const std::string& l) { return l.find("ext4") != std::string::npos; }), 3);
    EXPECT_NE(std::find(result.begin(), result.end(),
                        "  Primary superblock of the ext4 at 165 888 damaged: repair it with e2fsck -b 32768 -B 4096 on that partition"),
              result.end());
  }
}

// A disk first formatted FAT32 from sector 63 to its end, then partitioned
// anew on 1 MiB with an ext4 and an NTFS: the FAT32's boot sector and FATs
// before and around 2 048 survive. The live partitions are taken, the FAT32
// is listed as the older file system.
TEST_F(RecoveryE2e, AStaleFileSystemOfAnOlderLayoutIsListedNotTaken) {
  if (!testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.ext4", "/usr/sbin/mkfs.fat", "/usr/sbin/mkntfs"}))
    GTEST_SKIP() << "sfdisk, e2fsprogs, dosfstools and ntfs-3g are needed";
  const auto made = Shell(R"sh(
truncate -s 4G "$img"
mkfs.fat -F 32 --offset 63 "$img" $(((8388608 - 63) / 2)) >/dev/null
sfdisk -q "$img" <<LAYOUT
label: dos
unit: sectors
start=$M, size=4194304, type=83
start=4196352, type=7
LAYOUT
truncate -s 2G "$img.part"; mkfs.ext4 -q -F "$img.part"
dd if="$img.part" of="$img" bs=1M seek=1 conv=notrunc,sparse status=none
rm "$img.part"; truncate -s $(((8388608 - 4196352) * 512)) "$img.part"
mkntfs -F -Q -q -p 4196352 "$img.part" >/dev/null 2>&1
dd if="$img.part" of="$img" bs=1M seek=2049 conv=notrunc,sparse status=none
rm "$img.part"
)sh");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string original = Dump(image_);
  WipeTable();
  std::vector<std::string> result = Search();
  ASSERT_GE(result.size(), 4u);
  EXPECT_EQ(result[0], "  Entry 1: start 2 048, 4 194 304 sectors, type $83, ext4, not in the MBR");
  EXPECT_EQ(result[1], "  Entry 2: start 4 196 352, 4 192 256 sectors, type $07, NTFS, not in the MBR");
  EXPECT_TRUE(std::regex_match(result[2], std::regex("  Not taken: FAT32 of [0-9 ]+ sectors: older file system at 63, "
                                                    "overwritten by the partitions at 2 048 and 4 196 352")))
      << result[2];
  const fs::path copy = dir_ / "copy.img";
  fs::copy_file(image_, copy, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Run("vorstal", {"SCAN.MBR", "/restore"}, copy.string(), "yy").exitCode, 0);
  EXPECT_EQ(Dump(copy), original);
}

// btrfs, XFS, F2FS, JFS and exFAT side by side with 1 and 2 MiB of free room
// between them, on sparse disks of 20 GiB and 1 TiB (there far from the
// start): each comes back with its file system's own size, not reaching over
// the free room, as primary partitions and as logical ones (the EBRs wiped
// too: the chain is laid anew), and each passes its checker.
TEST_F(RecoveryE2e, FileSystemsWithFreeRoomBetweenComeBackWithTheirOwnSizes) {
  struct Placed {
    const Kind* kind;
    uint64_t gapMiB;  // free room before it
  };
  std::vector<Placed> placed;
  for (const char* name : {"btrfs", "xfs", "f2fs", "jfs", "exfat"}) {
    const Kind& k = *std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& x) { return std::string(x.name) == name; });
    for (const char* tool : k.tools) {
      if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing (scripts/setup.sh)";
    }
    placed.push_back({&k, placed.size() % 2 == 0 ? 2u : 1u});
  }
  if (!fs::exists("/usr/sbin/sfdisk")) GTEST_SKIP() << "sfdisk is missing";
  constexpr uint64_t M = 2048;
  struct Case {
    const char* what;
    uint64_t diskGiB, firstMiB;
    bool logical;     // the last four in an extended partition
    bool wipeChain;   // its EBRs wiped as well (only on the large disk, whose EBRs the BIOS cannot write back)
  };
  const Case cases[] = {
      {"primary, 20 GiB", 20, 1, false, false},
      {"logical, 20 GiB", 20, 1, true, false},
      {"logical with the EBRs wiped, 1 TiB", 1024, 900 * 1024, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"disk.img", "SCAN.MBR", "SCAN.EBR", "SCAN.BIN"}) fs::remove(dir_ / name);
    ASSERT_EQ(Shell("truncate -s " + std::to_string(c.diskGiB) + "G \"$img\"").exitCode, 0);
    // primary: four entries, the fifth left for none; logical: the first primary, the rest logical
    std::string layout = "label: dos\nlabel-id: 0x13572468\nunit: sectors\n";
    uint64_t at = c.firstMiB * M;
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (i > 0) at += placed[i].gapMiB * M;
      const uint64_t sectors = uint64_t(placed[i].kind->mib) * M;
      extents.emplace_back(at, sectors);
      at += sectors;
    }
    if (!c.logical) extents.pop_back();  // four primary entries
    std::vector<std::string> ebrs;
    for (std::size_t i = 0; i < extents.size(); ++i) {
      const auto [first, sectors] = extents[i];
      const std::string type = std::string(placed[i].kind->type);
      if (c.logical && i == 1) {
        layout += "start=" + std::to_string(first - M) + ", type=5\n";
      }
      if (c.logical && i >= 1) ebrs.push_back(std::to_string(first - M));
      layout += "start=" + std::to_string(first) + ", size=" + std::to_string(sectors) + ", type=" + type + "\n";
    }
    e2e::RunOptions o;
    o.args = {"-q", image_.string()};
    o.stdinBytes = layout;
    ASSERT_EQ(e2e::Run("/usr/sbin/sfdisk", o).exitCode, 0) << layout;
    for (std::size_t i = 0; i < extents.size(); ++i) {
      const auto made = Script({"place", image_.string(), placed[i].kind->name, std::to_string(extents[i].first),
                                std::to_string(extents[i].second)});
      ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    const std::string original = Dump(image_);
    WipeTable();
    for (const std::string& ebr : c.wipeChain ? ebrs : std::vector<std::string>{})
      ASSERT_EQ(Shell("dd if=/dev/zero of=\"$img\" bs=512 seek=" + ebr + " count=1 conv=notrunc status=none").exitCode, 0);

    const std::vector<std::string> result = Search();
    for (std::size_t i = 0; i < extents.size(); ++i) {
      const std::string line = "start " + Grouped(extents[i].first) + ", " + Grouped(extents[i].second) + " sectors";
      EXPECT_TRUE(std::any_of(result.begin(), result.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; }))
          << placed[i].kind->name << ": " << line;
    }
    // The recovered image and its chain file as they are: every partition of its file system's size.
    std::vector<std::pair<uint64_t, uint64_t>> got;
    const std::string imageBytes = testkit::ReadAll(dir_ / "SCAN.MBR");
    const auto image = mbr::MbrImage::FromFileBytes(std::span(reinterpret_cast<const uint8_t*>(imageBytes.data()), imageBytes.size()));
    ASSERT_TRUE(image);
    for (int i = 1; i <= mbr::kEntryCount; ++i) {
      const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(image->Sector(), i));
      if (e.PartType != 0 && !mbr::IsExtendedType(e.PartType)) got.emplace_back(e.StartLba, e.SectorCount);
    }
    if (c.logical) {
      const std::string chainBytes = testkit::ReadAll(dir_ / "SCAN.EBR");
      const auto chain = mbr::DecodeChainFile(std::span(reinterpret_cast<const uint8_t*>(chainBytes.data()), chainBytes.size()));
      ASSERT_TRUE(chain);
      for (const mbr::LogicalPartition& l : mbr::LogicalPartitions(*chain)) got.emplace_back(l.Start, l.Sectors);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, extents);
    // The BIOS writes no EBR beyond cylinder 1023: the restore and the checkers on the disk of 20 GiB only.
    if (c.diskGiB > 20) continue;
    // a sparse copy: the disk is mostly holes
    const fs::path copy = dir_ / "copy.img";
    ASSERT_EQ(Shell("cp --sparse=always \"$img\" " + copy.string()).exitCode, 0);
    const auto restore = Run("vorstal", {"SCAN.MBR", "/restore"}, copy.string(), "yyyy");
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    // past cylinder 1023 the extended partition comes back as $0F, which says "by LBA"
    const std::string recovered = std::regex_replace(Dump(copy), std::regex("type=f\n"), "type=5\n");
    EXPECT_EQ(recovered, original) << restore.out;
    for (std::size_t i = 0; i < extents.size(); ++i) {
      const auto check = Script({"check", copy.string(), placed[i].kind->name, std::to_string(extents[i].first),
                                 std::to_string(extents[i].second)});
      EXPECT_EQ(check.exitCode, 0) << placed[i].kind->name << " fails its check";
    }
    fs::remove(copy);
  }
}
