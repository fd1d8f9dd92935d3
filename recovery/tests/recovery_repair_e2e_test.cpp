// mirkdale /r on disks made with sfdisk and the file systems' own tools:
// an intact table comes back byte for byte (entries, CHS bytes, the active
// flag, the EBRs of its chain); a disk with a GPT that has a good copy gets
// no recovered MBR; NTFS, FAT32 and exFAT whose first sector is zeroed get
// their backups in the boot repair file, which vorstal's restore puts back
// so that each passes its checker; an ext4 whose primary superblock is zeroed is named with the
// e2fsck that repairs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mbr/bootrepairfile.h"
#include "mbr/ebrchainfile.h"
#include "mbr/imagefingerprint.h"
#include "mbr/mbrimage.h"
#include "testkit/runprogram.h"
#include "testkit/terminalsession.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::Lines;
using testkit::ReadAll;

constexpr uint64_t M = 2048;

class RecoveryRepairE2e : public testing::Test {
 protected:
  void SetUp() override { image_ = scratch_.Path() / "disk.img"; }

  // A bash script with $img the image, PATH with sbin, M and C set.
  e2e::RunResult Shell(const std::string& script) {
    e2e::RunOptions o;
    o.args = {"-c", "set -e; export PATH=$PATH:/usr/sbin:/sbin; img=" + image_.string() + "; M=2048; C=16065\n" + script};
    return e2e::Run("/bin/bash", o);
  }

  e2e::RunResult Vorstal(std::vector<std::string> args, const std::string& keys) {
    e2e::RunOptions o;
    o.args = std::move(args);
    o.stdinBytes = keys;
    o.env["BIOS_DISKS"] = image_.string();  // never the machine's own disks
    o.workDir = scratch_.Path().string();
    return e2e::Run(e2e::ProgramPath("vorstal"), o);
  }

  e2e::RunResult Mirkdale(const std::string& settings = "") {
    e2e::RunOptions o;
    o.args = {"scan", "/r"};
    o.env["BIOS_DISKS"] = image_.string() + settings;  // never the machine's own disks
    o.workDir = scratch_.Path().string();
    return e2e::Run(e2e::ProgramPath("mirkdale"), o);
  }

  std::string Sector(const fs::path& file, uint64_t lba) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(lba * 512));
    std::string s(512, '\0');
    in.read(s.data(), 512);
    return s;
  }

  void PutSector(const fs::path& file, uint64_t lba, const std::string& bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(lba * 512));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  void RemoveOutputs() {
    for (const char* name : {"SCAN.BIN", "SCAN.MBR", "SCAN.EBR", "SCAN.GPT", "SCAN.BSR"}) fs::remove(scratch_.Path() / name);
  }

  testkit::ScratchFolder scratch_{"recovery-repair"};
  fs::path image_;
};

// Primary only and with an extended partition of four logical partitions,
// on 1 MiB and on cylinders; the active flag on a FAT32, an NTFS and a Linux
// partition in turn. The recovered image's four entries and the chain file's
// EBR entries are the disk's, byte for byte.
TEST_F(RecoveryRepairE2e, AnIntactTableComesBackByteForByte) {
  if (!testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.fat", "/usr/sbin/mkntfs", "/usr/sbin/mkfs.ext4"}))
    GTEST_SKIP() << "sfdisk, dosfstools, ntfs-3g and e2fsprogs are needed";
  struct Case {
    const char* what;
    bool cylinders;
    bool logical;
    int active;  // 1 FAT32, 2 NTFS, 3 Linux
  };
  const Case cases[] = {
      {"1 MiB, primary only, FAT32 active", false, false, 1}, {"1 MiB, primary only, NTFS active", false, false, 2},
      {"1 MiB, primary only, Linux active", false, false, 3}, {"cylinders, primary only, FAT32 active", true, false, 1},
      {"cylinders, primary only, NTFS active", true, false, 2}, {"cylinders, primary only, Linux active", true, false, 3},
      {"1 MiB, four logical, Linux active", false, true, 3},    {"cylinders, four logical, FAT32 active", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveOutputs();
    fs::remove(image_);
    // u: the unit of alignment; the partitions are larger than their file systems (mkfs is given less)
    const std::string make = std::string(c.cylinders ? "u=$C; t=63\n" : "u=$M; t=$M\n") +
                             "logical=" + (c.logical ? "1" : "0") + "; active=" + std::to_string(c.active) + R"sh(
truncate -s 4G "$img"
a1=$t; n1=$((40 * u - t)); a2=$((40 * u)); n2=$((40 * u)); a3=$((80 * u)); n3=$((40 * u))
flag() { [ "$1" = "$active" ] && echo ", bootable" || true; }
{
  echo "label: dos"; echo "label-id: 0x0badcafe"; echo "unit: sectors"
  echo "start=$a1, size=$n1, type=c$(flag 1)"
  echo "start=$a2, size=$n2, type=7$(flag 2)"
  echo "start=$a3, size=$n3, type=83$(flag 3)"
  if [ $logical = 1 ]; then
    echo "start=$((120 * u)), size=$((100 * u)), type=5"
    for k in 0 1 2 3; do echo "start=$((120 * u + k * 25 * u + t)), size=$((20 * u)), type=83"; done
  fi
} | sfdisk -q "$img"
mkfs.fat -F 32 --offset $a1 "$img" $(((n1 - 100) / 2)) >/dev/null 2>&1
rm -f "$img.part"; truncate -s $(((n2 - 1) * 512)) "$img.part"; mkntfs -F -Q -q -p $a2 "$img.part" >/dev/null 2>&1
dd if="$img.part" of="$img" bs=512 seek=$a2 conv=notrunc,sparse status=none; rm -f "$img.part"
mkfs.ext4 -q -F -E offset=$((a3 * 512)) "$img" $(((n3 - 2048) / 2))k
if [ $logical = 1 ]; then
  for k in 0 1 2 3; do mkfs.ext4 -q -F -E offset=$(((120 * u + k * 25 * u + t) * 512)) "$img" $((10 * u / 2))k; done
fi
)sh";
    const auto made = Shell(make);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto r = Mirkdale(c.cylinders ? ",heads=255,sectors=63" : "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("not in the MBR"), std::string::npos) << r.out;
    const std::string image = ReadAll(scratch_.Path() / "SCAN.MBR");
    ASSERT_EQ(image.size(), 520u) << r.out;
    const std::string sector0 = Sector(image_, 0);
    EXPECT_EQ(image.substr(8 + 446, 64), sector0.substr(446, 64)) << r.out;
    const fs::path chainFile = scratch_.Path() / "SCAN.EBR";
    ASSERT_EQ(fs::exists(chainFile), c.logical);
    if (!c.logical) continue;
    const std::string bytes = ReadAll(chainFile);
    const auto chain = mbr::DecodeChainFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->Records.size(), 4u);
    for (const mbr::ChainLink& record : chain->Records) {
      const std::string onDisk = Sector(image_, record.Table);
      EXPECT_EQ(std::string(record.Sector.begin() + 446, record.Sector.begin() + 510), onDisk.substr(446, 64))
          << "EBR at " << record.Table;
    }
  }
}

// A GPT with both copies, with its primary header zeroed (the backup
// stands), and with both zeroed: no recovered MBR while one copy is good.
TEST_F(RecoveryRepairE2e, NoRecoveredMbrOverAGptWithAGoodCopy) {
  if (!testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.ext4"})) GTEST_SKIP() << "sfdisk and e2fsprogs are needed";
  const auto made = Shell(R"sh(
truncate -s 20G "$img"
printf 'label: gpt\nstart=2048, size=204800, type=L\nstart=208896, size=204800, type=L\n' | sfdisk -q "$img"
mkfs.ext4 -q -F -E offset=$((2048 * 512)) "$img" 102400k
mkfs.ext4 -q -F -E offset=$((208896 * 512)) "$img" 102400k
)sh");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const uint64_t last = (uint64_t{20} << 30) / 512 - 1;
  struct Case {
    const char* what;
    std::vector<uint64_t> zeroed;
    std::string line;  // empty: an image is written
    bool rebuilt;      // one copy left: the GPT is rebuilt from it
  };
  const Case cases[] = {
      {"both copies", {}, "GUID partition table on the disk (primary and backup copy intact): no recovered MBR written, which would hide it", false},
      {"the backup only", {1}, "GUID partition table rebuilt from its backup copy at sector " + std::to_string(last) + " (the primary copy: no GPT header)", true},
      {"none", {1, last}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveOutputs();
    for (const uint64_t lba : c.zeroed) PutSector(image_, lba, std::string(512, '\0'));
    const auto r = Mirkdale();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out, "\n");
    if (c.rebuilt) {
      // The recovered image is the GPT's protective MBR, never a DOS table of
      // what the search found.
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << r.out;
      ASSERT_TRUE(fs::exists(scratch_.Path() / "SCAN.GPT")) << r.out;
      const std::string recovered = ReadAll(scratch_.Path() / "SCAN.MBR");
      ASSERT_EQ(recovered.size(), 520u);
      EXPECT_EQ(static_cast<uint8_t>(recovered[8 + 446 + 4]), 0xEE) << "entry 1 protects the GPT";
    } else if (c.line.empty()) {
      EXPECT_TRUE(fs::exists(scratch_.Path() / "SCAN.MBR")) << r.out;
      EXPECT_EQ(r.out.find("GUID partition table on the disk"), std::string::npos) << r.out;
    } else {
      EXPECT_FALSE(fs::exists(scratch_.Path() / "SCAN.MBR")) << r.out;
      EXPECT_NE(std::find(lines.begin(), lines.end(), "  " + c.line), lines.end()) << r.out;
      EXPECT_EQ(r.out.find("Recovered table saved"), std::string::npos) << r.out;
    }
  }
}

// NTFS, FAT32 and exFAT, each filling its partition of 50 MiB, their first sector
// zeroed (and the table wiped): the boot repair file holds each one's first
// sector as it was, which is its backup; vorstal's restore puts them back
// after the table and each passes its checker read-only; restoring the undo
// file gives back the damaged disk. An ext4 whose primary superblock is zeroed
// is named with the e2fsck that repairs it, and that e2fsck does.
TEST_F(RecoveryRepairE2e, DamagedBootSectorsGoBackFromTheirBackups) {
  if (!testkit::HaveTools({"/usr/sbin/sfdisk", "/usr/sbin/mkfs.fat", "/usr/sbin/fsck.fat", "/usr/sbin/mkntfs",
                           "/usr/bin/ntfsfix", "/usr/sbin/mkfs.exfat", "/usr/sbin/fsck.exfat", "/usr/sbin/mkfs.ext4",
                           "/usr/sbin/e2fsck"}))
    GTEST_SKIP() << "sfdisk, dosfstools, ntfs-3g, exfatprogs and e2fsprogs are needed";
  const auto made = Shell(R"sh(
truncate -s 30G "$img"
n=$((50 * M))
printf 'label: dos\nunit: sectors\nstart=%d, size=%d, type=7\nstart=%d, size=%d, type=c\nstart=%d, size=%d, type=7\nstart=%d, size=%d, type=83\n' \
  $M $n $((M + n)) $n $((M + 2 * n)) $n $((M + 3 * n)) $((4 * n)) | sfdisk -q "$img"
rm -f "$img.part"; truncate -s $((n * 512)) "$img.part"; mkntfs -F -Q -q -p $M "$img.part" >/dev/null 2>&1
dd if="$img.part" of="$img" bs=512 seek=$M conv=notrunc,sparse status=none
mkfs.fat -F 32 -s 1 --offset $((M + n)) "$img" $((n / 2)) >/dev/null 2>&1
rm -f "$img.part"; truncate -s $((n * 512)) "$img.part"; mkfs.exfat "$img.part" >/dev/null
dd if="$img.part" of="$img" bs=512 seek=$((M + 2 * n)) conv=notrunc,sparse status=none; rm -f "$img.part"
mkfs.ext4 -q -F -b 4096 -E offset=$(((M + 3 * n) * 512)) "$img" $((4 * n / 2))k  # two groups: a copy at block 32768
)sh");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const uint64_t n = 50 * M;
  const uint64_t ntfs = M, fat = M + n, exfat = M + 2 * n, ext = M + 3 * n;
  const std::vector<std::pair<uint64_t, std::string>> firsts = {
      {ntfs, Sector(image_, ntfs)}, {fat, Sector(image_, fat)}, {exfat, Sector(image_, exfat)}};
  for (const auto& [lba, bytes] : firsts) PutSector(image_, lba, std::string(512, '\0'));
  PutSector(image_, ext + 2, std::string(1024, '\0'));  // bytes 1024 to 2047: the primary superblock
  PutSector(image_, 0, Sector(image_, 0).substr(0, 446) + std::string(64, '\0') + "\x55\xAA");
  const fs::path damaged = scratch_.Path() / "damaged.img";
  ASSERT_EQ(Shell("cp --sparse=always \"$img\" " + damaged.string()).exitCode, 0);

  const auto r = Mirkdale();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\n");
  for (const char* line :
       {"  Boot sector of the NTFS at 2 048 damaged: its backup (1 sector) goes back with the recovered table",
        "  Boot sector of the FAT32 at 104 448 damaged: its backup (1 sector) goes back with the recovered table",
        "  Boot sector of the exFAT at 206 848 damaged: its backup (1 sector) goes back with the recovered table",
        "  Primary superblock of the ext4 at 309 248 damaged: repair it with e2fsck -b 32768 -B 4096 on that partition",
        "Boot sectors of 3 volumes to put back saved to SCAN.BSR"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
  const std::string bytes = ReadAll(scratch_.Path() / "SCAN.BSR");
  const auto file = mbr::DecodeBootRepairFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->Records.size(), 3u);
  const std::string image = ReadAll(scratch_.Path() / "SCAN.MBR");
  EXPECT_EQ(file->ImageFingerprint, mbr::FingerprintOf(std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size())))
      << "the file names the image it was written with";
  for (std::size_t i = 0; i < 3; ++i) {
    const mbr::BootRepair& record = file->Records[i];
    const std::string sector(record.Sector.begin(), record.Sector.end());
    EXPECT_EQ(record.Target, firsts[i].first);
    EXPECT_EQ(sector, firsts[i].second) << "the volume's first sector as it was";
    EXPECT_EQ(sector, Sector(image_, record.Backup)) << "its backup on the disk";
  }

  // The file is read once, before the first question: one changed while it waits is not written.
  {
    e2e::RunOptions o;
    o.args = {"scan", "/restore"};
    o.env["BIOS_DISKS"] = image_.string();
    o.workDir = scratch_.Path().string();
    e2e::TerminalSession session(e2e::ProgramPath("vorstal"), o);
    ASSERT_TRUE(session.WaitFor("Confirm (Y/N):"));
    std::ofstream(scratch_.Path() / "SCAN.BSR", std::ios::binary | std::ios::app).put('\0');
    session.Type("y");
    auto r = session.Finish();
    std::erase(r.out, '\r');
    EXPECT_NE(r.out.find("YES\nSCAN.BSR changed while the question waited; nothing was written!\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(testkit::SameData(image_, damaged));
    std::ofstream(scratch_.Path() / "SCAN.BSR", std::ios::binary | std::ios::trunc) << bytes;
  }

  // vorstal writes them after the table, asked about once, each kept for undoing.
  const auto restored = Vorstal({"scan", "/restore"}, "yy");
  ASSERT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  const std::string bootSectors[] = {"Sector 2 048 (boot sector of the NTFS at sector 2 048)",
                                     "Sector 104 448 (boot sector of the FAT32 at sector 104 448)",
                                     "Sector 206 848 (boot sector of the exFAT at sector 206 848)"};
  const std::string said = "SCAN.BSR holds 3 boot sectors to put back from their backups\n"
                           "Restore MBR to SCAN.MBR - Confirm (Y/N):YES\n"
                           "SCAN.BSR would write 3 boot sectors after the MBR, each from its volume's backup:\n"
                           "  " + bootSectors[0] + "\n  " + bootSectors[1] + "\n  " + bootSectors[2] + "\n"
                           "Without a yes nothing is written; /table restores the table without them.\n"
                           "Repair the boot sectors of NTFS at sector 2 048, FAT32 at sector 104 448 and exFAT at "
                           "sector 206 848 - Confirm (Y/N): YES\n"
                           "Previous MBR saved to SCAN.UND\n"
                           "Previous sectors saved to SCAN.UND.EBR\n"
                           "MBR successfully restored!\n" +
                           bootSectors[0] + " restored from SCAN.BSR\n" + bootSectors[1] + " restored from SCAN.BSR\n" +
                           bootSectors[2] + " restored from SCAN.BSR\n";
  EXPECT_TRUE(restored.out.ends_with(said)) << restored.out;

  // Each volume's checker read-only: on a read-only loop device where one can
  // be had (and mounted read-only through it where the kernel knows the file
  // system), else on a copy of its sectors.
  const auto check = [&](uint64_t start, const std::string& checker, const std::string& types) {
    const auto checked = Shell("start=" + std::to_string(start) + "; n=" + std::to_string(n) + "; types='" + types +
                               "'; dir=" + scratch_.Path().string() + R"sh(
dev=$(losetup --find --show --read-only --offset $((start * 512)) --sizelimit $((n * 512)) "$img" 2>/dev/null) || dev=
trap 'if [ -n "$dev" ]; then losetup -d "$dev"; fi; rm -f "$img.p"' EXIT
if [ -z "$dev" ]; then dd if="$img" of="$img.p" bs=512 skip=$start count=$n conv=sparse status=none; fi
)sh" + checker + R"sh( "${dev:-$img.p}" >/dev/null
if [ -n "$dev" ]; then
  for t in $types; do
    if grep -qw "$t" /proc/filesystems; then mkdir -p "$dir/mnt"; mount -o ro -t "$t" "$dev" "$dir/mnt"; umount "$dir/mnt"; break; fi
  done
fi
)sh");
    EXPECT_EQ(checked.exitCode, 0) << checker << ": " << checked.out << checked.err;
  };
  check(ntfs, "ntfsfix -n", "ntfs3 ntfs");
  check(fat, "fsck.fat -n", "vfat");
  check(exfat, "fsck.exfat -n", "exfat");
  // The ext4 is repaired by its own tool, on a copy.
  const auto repaired = Shell("n=" + std::to_string(4 * n) + "; start=" + std::to_string(ext) + R"sh(
dd if="$img" of="$img.p" bs=512 skip=$start count=$n conv=sparse status=none
e2fsck -f -y -b 32768 -B 4096 "$img.p" >/dev/null 2>&1 || [ $? -le 1 ]
e2fsck -f -n "$img.p" >/dev/null
rm -f "$img.p"
)sh");
  EXPECT_EQ(repaired.exitCode, 0) << repaired.err;

  // Restoring the undo file gives back the damaged disk, sector for sector.
  const auto undone = Vorstal({"scan.und", "/restore"}, "y");
  ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
  EXPECT_TRUE(undone.out.ends_with("MBR successfully restored!\n3 sectors restored from SCAN.UND.EBR\n")) << undone.out;
  EXPECT_TRUE(testkit::SameData(image_, damaged)) << "the disk as it was before the restore";
}

}  // namespace
