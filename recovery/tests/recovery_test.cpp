// The search for lost partitions without a real disk: what the recognisers
// accept, where the search reads and what that costs, and how the found
// partitions become a table.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "recovery/fsrecognition.h"
#include "recovery/recoveredsectors.h"
#include "recovery/recoveryplan.h"
#include "recovery/recoveryreport.h"
#include "recovery/recoverysearch.h"
#include "scan/tests/scantables.h"
#include "recovery/searchprogress.h"
#include "testkit/testdisk.h"

using namespace dos;
using scantest::TableSector;

namespace {

constexpr uint32_t kCylinder = 255 * 63;

SectorBuffer Signed(SectorBuffer s) {
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// A FAT boot sector: FAT32 when fatSize16 is 0 (its FAT size then at 36).
SectorBuffer FatBoot(uint32_t total, uint16_t fatSize16, uint16_t rootEntries = 512, uint8_t perCluster = 4) {
  SectorBuffer s{};
  s[0] = 0xEB; s[1] = 0x3C; s[2] = 0x90;
  std::memcpy(&s[3], "MSWIN4.1", 8);
  mbr::PutLe16(&s[11], 512);
  s[13] = perCluster;
  mbr::PutLe16(&s[14], fatSize16 == 0 ? 32 : 1);
  s[16] = 2;
  mbr::PutLe16(&s[17], fatSize16 == 0 ? 0 : rootEntries);
  if (total < 65536) {
    mbr::PutLe16(&s[19], static_cast<uint16_t>(total));
  } else {
    mbr::PutLe32(&s[32], total);
  }
  s[21] = 0xF8;
  mbr::PutLe16(&s[22], fatSize16);
  if (fatSize16 == 0) {
    mbr::PutLe32(&s[36], 1000);
    mbr::PutLe16(&s[50], 6);  // the backup boot sector's place
  }
  return Signed(s);
}

SectorBuffer NtfsBoot(uint64_t total) {
  SectorBuffer s{};
  s[0] = 0xEB; s[1] = 0x52; s[2] = 0x90;
  std::memcpy(&s[3], "NTFS    ", 8);
  mbr::PutLe16(&s[11], 512);
  s[13] = 8;
  s[21] = 0xF8;
  mbr::PutLe32(&s[40], static_cast<uint32_t>(total));
  mbr::PutLe32(&s[44], static_cast<uint32_t>(total >> 32));
  return Signed(s);
}

// Sector 2 of an ext file system: the superblock's first 512 bytes.
SectorBuffer ExtSuperblock(uint32_t blocks, uint32_t logBlock, uint32_t compat, uint32_t incompat, uint32_t high = 0) {
  SectorBuffer s{};
  mbr::PutLe32(&s[4], blocks);
  mbr::PutLe32(&s[24], logBlock);
  mbr::PutLe32(&s[32], 32768);
  mbr::PutLe16(&s[56], 0xEF53);
  mbr::PutLe32(&s[92], compat);
  mbr::PutLe32(&s[96], incompat);
  mbr::PutLe32(&s[0x150], high);
  return s;
}

SectorBuffer SwapHeader(uint32_t lastPage) {
  SectorBuffer s{};
  mbr::PutLe32(&s[0], 1);
  mbr::PutLe32(&s[4], lastPage);
  return s;
}

SectorBuffer SwapSignature() {
  SectorBuffer s{};
  std::memcpy(&s[502], "SWAPSPACE2", 10);
  return s;
}

// The disk in blocks, as mirkdale reads one with the extensions.
BlockSource ReaderOf(TestDisk& disk) {
  BlockSource source;
  source.Read = [&disk](uint64_t lba, uint32_t count, uint8_t* out) { return disk.ReadSectorsLba(0x80, lba, count, out); };
  return source;
}

SearchLimits LimitsOf(const TestDisk& disk) {
  return SearchLimits{disk.Logical().Heads, disk.Logical().SectorsPerTrack, disk.SectorCount()};
}

std::vector<std::pair<uint32_t, FsKind>> Found(const SearchOutcome& o) {
  std::vector<std::pair<uint32_t, FsKind>> out;
  for (const FoundPartition& f : o.Found) out.emplace_back(f.Start, f.Kind);
  return out;
}

}  // namespace

TEST(Recognition, BootSectorsAndSuperblocks) {
  // FAT16 by its cluster count, FAT12 below 4085 clusters, FAT32 by its layout
  EXPECT_EQ(RecogniseBootSector(FatBoot(64197, 64))->Kind, FsKind::Fat16);
  EXPECT_EQ(RecogniseBootSector(FatBoot(64197, 64))->Sectors, 64197u);
  EXPECT_EQ(RecogniseBootSector(FatBoot(2880, 9, 224, 1))->Kind, FsKind::Fat12);
  EXPECT_EQ(RecogniseBootSector(FatBoot(144522, 0))->Kind, FsKind::Fat32);
  EXPECT_EQ(RecogniseBootSector(FatBoot(300000, 0))->Sectors, 300000u);
  EXPECT_TRUE(RecogniseFat32Backup(FatBoot(144522, 0)));
  EXPECT_FALSE(RecogniseFat32Backup(FatBoot(64197, 64)));
  // NTFS: its backup lies one sector after what it counts
  EXPECT_EQ(RecogniseBootSector(NtfsBoot(48131))->Kind, FsKind::Ntfs);
  EXPECT_EQ(RecogniseBootSector(NtfsBoot(48131))->Sectors, 48132u);
  EXPECT_EQ(RecogniseBootSector(NtfsBoot(uint64_t{5} << 32))->Sectors, (uint64_t{5} << 32) + 1);

  // what is no boot sector
  SectorBuffer unsigned_ = FatBoot(64197, 64);
  unsigned_[511] = 0;
  SectorBuffer bigSectors = FatBoot(64197, 64);
  mbr::PutLe16(&bigSectors[11], 4096);
  SectorBuffer badCluster = FatBoot(64197, 64);
  badCluster[13] = 3;
  SectorBuffer threeFats = FatBoot(64197, 64);
  threeFats[16] = 3;
  SectorBuffer noJump = FatBoot(64197, 64);
  noJump[0] = 0;
  for (const SectorBuffer& s : {unsigned_, bigSectors, badCluster, threeFats, noJump, NtfsBoot(0), Signed({})}) {
    EXPECT_FALSE(RecogniseBootSector(s));
  }

  // ext: 1024 shl log bytes a block, the high half only with 64bit
  struct Case {
    SectorBuffer sector;
    std::optional<FsKind> kind;
    uint64_t sectors;
  };
  const Case cases[] = {
      {ExtSuperblock(8192, 0, 0, 0), FsKind::Ext2, 16384},
      {ExtSuperblock(8192, 2, 0x4, 0x2), FsKind::Ext3, 65536},
      {ExtSuperblock(8192, 2, 0x4, 0x40), FsKind::Ext4, 65536},
      {ExtSuperblock(1, 2, 0, 0x80, 1), FsKind::Ext4, ((uint64_t{1} << 32) + 1) * 8},
      {ExtSuperblock(1, 2, 0, 0, 1), FsKind::Ext2, 8},  // no 64bit: the high half is not read
      {ExtSuperblock(8192, 7, 0, 0), std::nullopt, 0},  // no such block size
      {ExtSuperblock(0, 2, 0, 0), std::nullopt, 0},
      {SwapHeader(12799), FsKind::Swap, 102400},
      {SwapHeader(0), std::nullopt, 0},
      {SectorBuffer{}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const auto found = RecogniseSuperblockSector(c.sector);
    ASSERT_EQ(found.has_value(), c.kind.has_value());
    if (!found) continue;
    EXPECT_EQ(found->Kind, *c.kind);
    EXPECT_EQ(found->Sectors, c.sectors);
  }
  EXPECT_TRUE(HasSwapSignature(SwapSignature()));
  EXPECT_FALSE(HasSwapSignature(SectorBuffer{}));
}

TEST(Recognition, ExtendedBootRecords) {
  EXPECT_TRUE(LooksLikeExtendedBootRecord(TableSector({{0x83, 63, 1000}, {0x05, 2000, 1063}})));
  EXPECT_TRUE(LooksLikeExtendedBootRecord(TableSector({{0x83, 63, 1000}})));
  EXPECT_TRUE(LooksLikeExtendedBootRecord(TableSector({{0x00, 0, 0}, {0x05, 2000, 1063}})));
  // an empty table, a third entry, a link first, a data entry second, a boot sector's jump
  EXPECT_FALSE(LooksLikeExtendedBootRecord(TableSector({})));
  EXPECT_FALSE(LooksLikeExtendedBootRecord(TableSector({{0x83, 63, 1000}, {}, {0x83, 2000, 10}})));
  EXPECT_FALSE(LooksLikeExtendedBootRecord(TableSector({{0x05, 63, 1000}})));
  EXPECT_FALSE(LooksLikeExtendedBootRecord(TableSector({{0x83, 63, 1000}, {0x83, 2000, 1063}})));
  EXPECT_FALSE(LooksLikeExtendedBootRecord(TableSector({{0x83, 0, 1000}})));
  SectorBuffer jump = TableSector({{0x83, 63, 1000}});
  jump[0] = 0xEB;
  jump[2] = 0x90;
  EXPECT_FALSE(LooksLikeExtendedBootRecord(jump));
}

// Partitions side by side are jumped over: the reads do not grow with the disk.
TEST(Search, CostGrowsWithTheGapsNotTheDisk) {
  uint64_t reads[2] = {};
  int i = 0;
  for (const uint32_t cylinders : {100u, 1000u}) {
    TestDisk disk(uint64_t{cylinders} * kCylinder, ForcedGeometry{255, 63});
    const uint32_t half = (cylinders / 2) * kCylinder;
    disk.SetSector(63, FatBoot(half - 63, 0));  // FAT32 from the second track
    disk.SetSector(half, NtfsBoot(half - 1));   // NTFS to the end of the disk
    const SearchOutcome o = SearchLostPartitions(ReaderOf(disk), LimitsOf(disk));
    EXPECT_EQ(Found(o), (std::vector<std::pair<uint32_t, FsKind>>{{63, FsKind::Fat32}, {half, FsKind::Ntfs}}));
    EXPECT_FALSE(o.Interrupted);
    EXPECT_EQ(o.SearchedTo, disk.SectorCount());
    reads[i++] = o.Reads;
  }
  EXPECT_EQ(reads[0], reads[1]);
  EXPECT_LT(reads[1], 40u);

  // An empty disk costs a few reads where partitions begin (each cylinder,
  // the track after it, each 1 MiB): far below a read of every block.
  TestDisk empty(100 * kCylinder, ForcedGeometry{255, 63});
  const SearchOutcome o = SearchLostPartitions(ReaderOf(empty), LimitsOf(empty));
  EXPECT_TRUE(o.Found.empty());
  const uint64_t places = empty.SectorCount() / 2048 + 2 * 100;
  EXPECT_GE(o.Reads, places);
  EXPECT_LT(o.Reads, 4 * places);
}

TEST(Search, WhatLiesWhere) {
  TestDisk disk(64 * kCylinder, ForcedGeometry{255, 63});
  // a FAT16 rounded below its cylinder, an ext4 right after it (not on a
  // boundary), a swap on a 1 MiB boundary, a chain of two logical partitions
  disk.SetSector(63, FatBoot(63945, 64));
  disk.SetSector(64008 + 2, ExtSuperblock(8000, 2, 0x4, 0x40));
  disk.SetSector(131072 + 2, SwapHeader(999));
  disk.SetSector(131072 + kSwapSignatureSector, SwapSignature());
  const uint32_t ext = 20 * kCylinder;
  disk.SetSector(ext, TableSector({{0x0C, 63, 2 * kCylinder - 63}, {0x05, 2 * kCylinder, 2 * kCylinder}}));
  disk.SetSector(ext + 63, FatBoot(2 * kCylinder - 63, 0));
  disk.SetSector(ext + 2 * kCylinder, TableSector({{0x83, 63, 2 * kCylinder - 63}}));
  disk.SetSector(ext + 2 * kCylinder + 63 + 2, ExtSuperblock(4000, 2, 0, 0));
  // a swap header without its signature is no swap
  disk.SetSector(40 * kCylinder + 2, SwapHeader(999));
  const SearchOutcome o = SearchLostPartitions(ReaderOf(disk), LimitsOf(disk));
  EXPECT_EQ(Found(o), (std::vector<std::pair<uint32_t, FsKind>>{
                          {63, FsKind::Fat16}, {64008, FsKind::Ext4}, {131072, FsKind::Swap}, {ext, FsKind::Extended}}));
  ASSERT_EQ(o.Found.size(), 4u);
  const FoundPartition& chain = o.Found[3];
  EXPECT_EQ(chain.Sectors, 4u * kCylinder);
  ASSERT_EQ(chain.Logical.size(), 2u);
  EXPECT_EQ(chain.Logical[0].Start, ext + 63);
  EXPECT_EQ(chain.Logical[0].Content, FsKind::Fat32);
  EXPECT_EQ(chain.Logical[1].Start, ext + 2 * kCylinder + 63);
  EXPECT_EQ(chain.Logical[1].Content, FsKind::Ext2);
  EXPECT_EQ(chain.Logical[1].Table, ext + 2 * kCylinder);
}

TEST(Search, BackupsStandInForDamagedBootSectors) {
  TestDisk disk(40 * kCylinder, ForcedGeometry{255, 63});
  // NTFS from cylinder 1 to the end of cylinder 9, its main boot sector gone
  disk.SetSector(10 * kCylinder - 1, NtfsBoot(9 * kCylinder - 1));
  // FAT32 on a 1 MiB boundary, its main boot sector unreadable
  disk.SetSector(163840 + 6, FatBoot(100000, 0));
  disk.FailRead(163840);
  // NTFS to the disk's last sector, main gone
  disk.SetSector(40 * kCylinder - 1, NtfsBoot(10 * kCylinder - 1));
  const SearchOutcome o = SearchLostPartitions(ReaderOf(disk), LimitsOf(disk));
  EXPECT_EQ(Found(o), (std::vector<std::pair<uint32_t, FsKind>>{
                          {kCylinder, FsKind::Ntfs}, {163840, FsKind::Fat32}, {30 * kCylinder, FsKind::Ntfs}}));
  for (const FoundPartition& f : o.Found) EXPECT_TRUE(f.FromBackup) << f.Start;
  EXPECT_EQ(o.ReadErrors, std::vector<uint32_t>{163840});
  EXPECT_EQ(o.ReadErrorCount, 1u);
}

TEST(Search, StopsWhenAskedAndKeepsWhatItFound) {
  TestDisk disk(64 * kCylinder, ForcedGeometry{255, 63});
  disk.SetSector(63, FatBoot(kCylinder - 63, 64));
  disk.SetSector(10 * kCylinder, NtfsBoot(kCylinder - 1));
  // 20 places of 1 MiB after cylinder 30 cannot be read
  for (uint32_t lba = (30 * kCylinder / 2048 + 1) * 2048, n = 0; n < 20; lba += 2048, ++n) disk.FailRead(lba);
  std::size_t foundWhenStopped = 0;
  uint64_t lastPosition = 0;
  const SearchOutcome o = SearchLostPartitions(
      ReaderOf(disk), LimitsOf(disk),
      [&](uint64_t at, uint64_t sectors, std::size_t found) {
        EXPECT_EQ(sectors, disk.SectorCount());
        EXPECT_GT(at, lastPosition);
        lastPosition = at;
        foundWhenStopped = found;
      },
      [&] { return lastPosition >= 40 * kCylinder; });
  EXPECT_TRUE(o.Interrupted);
  EXPECT_GE(o.SearchedTo, 40u * kCylinder);
  EXPECT_LT(o.SearchedTo, 41u * kCylinder);
  EXPECT_EQ(Found(o), (std::vector<std::pair<uint32_t, FsKind>>{{63, FsKind::Fat12}, {10 * kCylinder, FsKind::Ntfs}}));
  EXPECT_EQ(foundWhenStopped, 2u);
  // read errors: the first 16 by sector, the rest counted
  EXPECT_EQ(o.ReadErrors.size(), kListedReadErrors);
  EXPECT_EQ(o.ReadErrorCount, 20u);
}

TEST(Search, FileSystemsThatDoNotFitAreNotTaken) {
  TestDisk disk(10 * kCylinder, ForcedGeometry{255, 63});
  disk.SetSector(63, FatBoot(20 * kCylinder, 0));  // larger than the disk
  disk.SetSector(kCylinder, TableSector({{0x83, 63, 20 * kCylinder}}));  // a chain beyond the end
  disk.SetSector(2 * kCylinder, TableSector({{0x83, 63, 100}}));
  const SearchOutcome o = SearchLostPartitions(ReaderOf(disk), LimitsOf(disk));
  EXPECT_EQ(Found(o), (std::vector<std::pair<uint32_t, FsKind>>{{2 * kCylinder, FsKind::Extended}}));
}

namespace {

// A file system found; an extended partition comes with the one logical
// partition its chain lists, one track behind its table and to its end.
FoundPartition Fs(uint32_t start, uint64_t sectors, FsKind kind = FsKind::Ext4) {
  FoundPartition f;
  f.Start = start;
  f.Sectors = sectors;
  f.Kind = kind;
  if (kind == FsKind::Extended)
    f.Logical.push_back(FoundLogical{start, start + 63, static_cast<uint32_t>(sectors - 63), 0x83, FsKind::Ext4, {}, {}});
  return f;
}

struct Planned {
  uint32_t start, sectors;
  int entry;
  bool operator==(const Planned&) const = default;
};

std::vector<Planned> Summary(const RecoveryPlan& plan) {
  std::vector<Planned> out;
  for (const PlannedPartition& p : plan.Partitions) out.push_back({p.Start, p.Sectors, p.Entry});
  return out;
}

const mbr::DiskGeometry kGeometry{1024, 255, 63, 512};

SearchOutcome Outcome(std::vector<FoundPartition> found, uint64_t disk = 1024ull * kCylinder) {
  SearchOutcome o;
  o.Found = std::move(found);
  o.DiskSectors = disk;
  return o;
}

}  // namespace

// A file system that records its size gets exactly that, whatever follows;
// an entry of the present MBR at its start that holds it and reaches no
// other partition gives its own size; a volume without a recorded size
// reaches up to the next partition or the disk's end.
TEST(Plan, ExtentsAreTheFileSystemsOwnOrTheTablesThatAgrees) {
  using SizeFrom = PlannedPartition::SizeFrom;
  FoundPartition luks = Fs(8192, 64, FsKind::Luks2);
  luks.SizeRecorded = false;
  const FoundPartition next = Fs(20480, 4096);
  struct Case {
    const char* what;
    std::vector<FoundPartition> found;
    std::optional<SectorBuffer> present;  // none: no MBR could be read
    uint32_t sectors;                           // the first partition's
    SizeFrom from;
    std::string text;
  };
  const Case cases[] = {
      {"rounded down by mkfs, the next right after", {Fs(63, 63945, FsKind::Fat16), Fs(4 * kCylinder, 1000)}, {},
       63945, SizeFrom::FileSystem, "FAT16"},
      {"2 MiB of free room after it", {Fs(2048, 10240), Fs(16384, 2048)}, {}, 10240, SizeFrom::FileSystem, "ext4"},
      {"the last one, not on a boundary", {Fs(2048, 3000)}, {}, 3000, SizeFrom::FileSystem, "ext4"},
      {"an entry that holds it", {Fs(2048, 10000), next}, TableSector({{0x83, 2048, 12000}}), 12000, SizeFrom::Table,
       "ext4 of 10 000 sectors"},
      {"an entry up to the next one", {Fs(2048, 10000), next}, TableSector({{0x83, 2048, 18432}}), 18432, SizeFrom::Table,
       "ext4 of 10 000 sectors"},
      {"an entry into the next one", {Fs(2048, 10000), next}, TableSector({{0x83, 2048, 18433}}), 10000, SizeFrom::FileSystem,
       "ext4"},
      {"an entry past the disk's end", {Fs(2048, 10000)}, TableSector({{0x83, 2048, 40000}}), 10000, SizeFrom::FileSystem, "ext4"},
      {"an entry smaller than the file system", {Fs(2048, 10000), next}, TableSector({{0x83, 2048, 9999}}), 10000,
       SizeFrom::FileSystem, "ext4"},
      {"an entry of another start", {Fs(2048, 10000), next}, TableSector({{0x83, 2047, 12000}}), 10000, SizeFrom::FileSystem,
       "ext4"},
      {"no recorded size, a partition after it", {luks, next}, {}, 20480 - 8192, SizeFrom::NextPartition,
       "LUKS2 of unrecorded size, up to the next partition"},
      {"no recorded size, the last", {luks}, {}, 30720 - 8192, SizeFrom::DiskEnd,
       "LUKS2 of unrecorded size, up to the disk's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecoveryPlan plan = PlanRecoveredTable(Outcome(c.found, 30720), kGeometry, c.present);
    ASSERT_FALSE(plan.Partitions.empty());
    const PlannedPartition& p = plan.Partitions[0];
    EXPECT_EQ(p.Sectors, c.sectors);
    EXPECT_EQ(p.Size, c.from);
    EXPECT_EQ(p.InMbr, c.from == SizeFrom::Table);
    EXPECT_EQ(RecognisedText(p), c.text);
  }
  // the interrupted search's last volume without a size ends with its header
  SearchOutcome interrupted = Outcome({luks}, 30720);
  interrupted.Interrupted = true;
  EXPECT_EQ(PlanRecoveredTable(interrupted, kGeometry, {}).Partitions[0].Sectors, 64u);

  // the fifth of five joins the chain with its own size; the chain, the last
  // partition, reaches the disk's end
  const RecoveryPlan plan = PlanRecoveredTable(
      Outcome({Fs(63, 63945, FsKind::Fat16), Fs(kCylinder * 4, 3 * kCylinder), Fs(kCylinder * 8, 1000, FsKind::Ntfs),
               Fs(kCylinder * 12, 2 * kCylinder, FsKind::Extended), Fs(kCylinder * 14 + 63, 5000)}),
      kGeometry, {});
  EXPECT_EQ(Summary(plan), (std::vector<Planned>{{63, 63945, 1},
                                                  {4 * kCylinder, 3 * kCylinder, 2},
                                                  {8 * kCylinder, 1000, 3},
                                                  {12 * kCylinder, 1012 * kCylinder, 4}}));
  ASSERT_NE(plan.Extended(), nullptr);
  const FoundLogical& fifth = plan.Extended()->Found.Logical.back();
  EXPECT_EQ(std::vector<uint32_t>({fifth.Table, fifth.Start, fifth.Sectors}),
            std::vector<uint32_t>({14 * kCylinder, 14 * kCylinder + 63, 5000}));
}

// An extended partition spans its chain; the last one found takes the rest of
// the disk, as sfdisk and fdisk make it, within the 32-bit LBA fields.
TEST(Plan, TheLastExtendedPartitionReachesTheDisksEnd) {
  constexpr uint64_t kLba = uint64_t{1} << 32;
  const FoundPartition ntfs = Fs(2048, 143360, FsKind::Ntfs);
  const FoundPartition extended = Fs(145408, 147456, FsKind::Extended);
  struct Case {
    const char* what;
    std::vector<FoundPartition> found;
    uint64_t disk;
    bool interrupted;
    uint32_t sectors;  // the extended partition's
  };
  const Case cases[] = {
      {"last on the disk", {ntfs, extended}, 374784, false, 374784 - 145408},
      {"its chain ends at the disk's end", {ntfs, extended}, 145408 + 147456, false, 147456},
      {"a primary partition after it", {ntfs, extended, Fs(294912, 79872)}, 374784, false, 147456},
      {"a disk past 2^32 sectors", {ntfs, extended}, kLba + 5000, false, static_cast<uint32_t>(kLba - 145408)},
      {"the search interrupted", {ntfs, extended}, 374784, true, 147456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchOutcome o = Outcome(c.found, c.disk);
    o.Interrupted = c.interrupted;
    const RecoveryPlan plan = PlanRecoveredTable(o, kGeometry, {});
    ASSERT_GE(plan.Partitions.size(), 2u);
    EXPECT_EQ(plan.Partitions[1].Start, 145408u);
    EXPECT_EQ(plan.Partitions[1].Sectors, c.sectors);
    EXPECT_EQ(plan.Entries(), static_cast<int>(c.found.size()));
  }
}

TEST(Plan, TheConsistentSetThatCoversMostSectors) {
  // five side by side: the smallest has no entry left
  RecoveryPlan plan = PlanRecoveredTable(
      Outcome({Fs(1024, 3072), Fs(4096, 8192), Fs(12288, 512), Fs(14336, 8192), Fs(22528, 8192)}, 30720), kGeometry,
      {});
  EXPECT_EQ(Summary(plan), (std::vector<Planned>{{1024, 3072, 1},
                                                  {4096, 8192, 2},
                                                  {12288, 512, 0},
                                                  {14336, 8192, 3},
                                                  {22528, 8192, 4}}));
  EXPECT_EQ(plan.Partitions[2].Why, PlannedPartition::Left::NoEntryLeft);

  // an NTFS found through its backup over two small finds: the larger side wins
  plan = PlanRecoveredTable(Outcome({Fs(2048, 100000, FsKind::Ntfs), Fs(4096, 2048), Fs(8192, 2048)}, 102048),
                            kGeometry, {});
  EXPECT_EQ(plan.Entries(), 1);
  EXPECT_EQ(plan.Partitions[0].Entry, 1);
  EXPECT_EQ(plan.Partitions[1].Why, PlannedPartition::Left::Overlaps);
  EXPECT_EQ(plan.Partitions[1].OverlapsStart, 2048u);
}

TEST(Plan, TypesActiveFlagAndTheRecoveredSector) {
  SectorBuffer present = TableSector({{0x07, 63, 100000 - 63, 0x80}, {0x05, 100000, 800}});
  present[0] = 0xFA;  // boot code
  present[440] = 0x4D;  // disk signature
  FoundPartition extended = Fs(100000, 900, FsKind::Extended);
  const SearchOutcome o = Outcome({Fs(63, 99937, FsKind::Ntfs), extended, Fs(17000000, 1000000, FsKind::Fat16)},
                                  20000000);
  const RecoveryPlan plan = PlanRecoveredTable(o, kGeometry, present);
  ASSERT_EQ(plan.Partitions.size(), 3u);
  EXPECT_TRUE(plan.Partitions[0].Active);
  EXPECT_TRUE(plan.Partitions[0].InMbr);
  EXPECT_FALSE(plan.Partitions[1].InMbr);  // another size, too short for its chain
  EXPECT_EQ(plan.Partitions[1].Sectors, 900u);
  {
    // The present MBR's extended entry keeps its end where it holds the chain
    // and stays before the next partition.
    const SectorBuffer intact = TableSector({{0x07, 63, 100000 - 63, 0x80}, {0x05, 100000, 1000}});
    const RecoveryPlan kept = PlanRecoveredTable(o, kGeometry, intact);
    EXPECT_TRUE(kept.Partitions[1].InMbr);
    EXPECT_EQ(kept.Partitions[1].Sectors, 1000u);
  }
  EXPECT_EQ(plan.Partitions[1].Type, 0x05);
  EXPECT_EQ(plan.Partitions[2].Type, 0x0E);  // past cylinder 1023: FAT16 by LBA
  EXPECT_EQ(RecoveredType(FsKind::Extended, 16000000, 1000000, kGeometry), 0x0F);
  EXPECT_EQ(RecoveredType(FsKind::Swap, 0, 1, kGeometry), 0x82);

  const SectorBuffer sector = RecoveredMbr(plan, kGeometry, std::span<const uint8_t, 446>(present.data(), 446));
  EXPECT_EQ(sector[0], 0xFA);
  EXPECT_EQ(sector[440], 0x4D);
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(sector[511], 0xAA);
  auto entry = [&](int n) { return mbr::SectorEntry(sector, n + 1); };
  // the present MBR's entry of that start and size, byte for byte (its CHS bytes are another tool's)
  EXPECT_EQ(entry(0), mbr::SectorEntry(present, 1));
  // built: 63 to 99 999, cylinder 0, head 1, sector 1 to cylinder 6, head 57, sector 19
  const SectorBuffer built =
      RecoveredMbr(PlanRecoveredTable(o, kGeometry, {}), kGeometry, std::span<const uint8_t, 446>(present.data(), 446));
  EXPECT_EQ(mbr::SectorEntry(built, 1), (mbr::EntryBytes{0, 1, 1, 0, 0x07, 57, 19, 6, 63, 0, 0, 0, 0x61, 0x86, 0x01, 0}));
  // from cylinder 1058 on: FE FF FF for both addresses
  const mbr::EntryBytes third = entry(2);
  EXPECT_EQ(std::vector<uint8_t>(third.begin() + 1, third.begin() + 8),
            (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0x0E, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(entry(3), mbr::EntryBytes{});
}

TEST(Progress, OneLineOnATerminalOnly) {
  EXPECT_EQ(ProgressText(50, 200, 1), "Searching for lost partitions: 25% of the disk, 1 partition found");
  EXPECT_EQ(ProgressText(200, 200, 3), "Searching for lost partitions: 100% of the disk, 3 partitions found");
  int master = -1, terminal = -1;
  ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  {
    ProgressLine line(terminal);
    line.Show(0, 100, 0);
    line.Show(99, 100, 5);  // within the interval: not shown
  }  // ends by blanking what it showed
  // The terminal hands on each write by itself: read until all of it is here
  // (or nothing more comes within a second).
  const std::string text = "Searching for lost partitions: 0% of the disk, 0 partitions found";
  const std::string expected = "\r" + text + "\r" + std::string(text.size(), ' ') + "\r";
  char buf[512];
  std::string shown;
  pollfd ready{master, POLLIN, 0};
  while (shown.size() < expected.size() && ::poll(&ready, 1, 1000) == 1) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(shown, expected);
  ::close(master);
  ::close(terminal);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  {
    ProgressLine line(pipeFds[1]);
    line.Show(0, 100, 0);
  }
  ::close(pipeFds[1]);
  EXPECT_EQ(::read(pipeFds[0], buf, sizeof buf), 0);
  ::close(pipeFds[0]);
}

TEST(Progress, CtrlCOnlyAsksTheSearchToEnd) {
  {
    InterruptRequest interrupt;
    EXPECT_FALSE(interrupt.Requested());
    std::raise(SIGINT);  // would end the test program without the request's handler
    EXPECT_TRUE(interrupt.Requested());
  }
  // afterwards Ctrl-C is what it was before
  struct sigaction now{};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}
