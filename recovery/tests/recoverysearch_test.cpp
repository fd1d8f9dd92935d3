// The recognisers' table and the search on their own: the marks of the file
// systems no Debian mkfs makes here, the size arithmetic of those it does,
// and the search's cost on generated disks of every size and on an image
// file with holes.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bios/disktable.h"
#include "recovery/fsrecognition.h"
#include "recovery/recoverysearch.h"
#include "recovery/volumerecognisers.h"
#include "testkit/testdisk.h"
#include "testkit/testkit.h"

using namespace dos;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using Bytes = std::vector<uint8_t>;

void PutBe16(Bytes& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void PutBe32(Bytes& b, std::size_t at, uint32_t v) {
  PutBe16(b, at, static_cast<uint16_t>(v >> 16));
  PutBe16(b, at + 2, static_cast<uint16_t>(v));
}
void PutLe64(Bytes& b, std::size_t at, uint64_t v) {
  mbr::PutLe32(&b[at], static_cast<uint32_t>(v));
  mbr::PutLe32(&b[at + 4], static_cast<uint32_t>(v >> 32));
}
void Put(Bytes& b, std::size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }

Bytes HfsPlus(const char* signature, uint16_t version, uint32_t blockBytes, uint32_t blocks) {
  Bytes b(512);
  Put(b, 0, signature);
  PutBe16(b, 2, version);
  PutBe32(b, 40, blockBytes);
  PutBe32(b, 44, blocks);
  return b;
}

// XFS's first 9 sectors: the superblock of 4 KiB blocks, sectors of 512
// bytes, and the header of allocation group `group` after it.
Bytes Xfs(uint32_t group) {
  Bytes b(9 * 512);
  Put(b, 0, "XFSB");
  PutBe32(b, 4, 4096);
  PutBe32(b, 12, 76800);  // data blocks, low half
  PutBe32(b, 84, 19200);
  PutBe32(b, 88, 4);
  PutBe16(b, 102, 512);
  Put(b, 512, "XAGF");
  PutBe32(b, 512 + 8, group);
  return b;
}

Bytes Bcachefs(uint64_t ownSector) {
  Bytes b(512);
  const uint8_t magic[16] = {0xC6, 0x85, 0x73, 0xF6, 0x4E, 0x1A, 0x45, 0xCA,
                             0x82, 0x65, 0xF5, 0x7F, 0x48, 0xBA, 0x6D, 0x81};
  std::memcpy(&b[24], magic, 16);
  PutLe64(b, 104, ownSector);
  return b;
}

// Uberblock slot `slot` (1 KiB each) of the ring's first 16 KiB, big-endian.
Bytes Zfs(std::size_t slot, uint32_t version) {
  Bytes b(32 * 512);
  PutBe32(b, slot * 1024 + 4, 0x00BAB10C);
  PutBe32(b, slot * 1024 + 12, version);
  return b;
}

// The superblock mkfs.jfs writes for 300 MiB: an aggregate of 609 872
// sectors, the fsck work area and the inline log (512 blocks at 76 288) behind it.
Bytes Jfs(uint32_t flags) {
  Bytes b(512);
  Put(b, 0, "JFS1");
  PutLe64(b, 8, 609872);
  mbr::PutLe32(&b[16], 4096);
  mbr::PutLe32(&b[24], 512);
  mbr::PutLe32(&b[36], flags);
  mbr::PutLe32(&b[72], 512);
  mbr::PutLe32(&b[76], 76288);
  mbr::PutLe32(&b[80], 0x36);
  mbr::PutLe32(&b[84], 0x129CA);
  return b;
}

// One device of a btrfs: the file system's bytes at 0x70, this device's at 0xD1.
Bytes Btrfs(uint64_t total, uint64_t device) {
  Bytes b(512);
  PutLe64(b, 0x30, 0x10000);
  Put(b, 0x40, "_BHRfS_M");
  PutLe64(b, 0x70, total);
  mbr::PutLe32(&b[0x90], 4096);
  PutLe64(b, 0xD1, device);
  return b;
}

Bytes LvmLabel(uint64_t ownSector, uint32_t header, uint64_t deviceBytes) {
  Bytes b(512);
  Put(b, 0, "LABELONE");
  PutLe64(b, 8, ownSector);
  mbr::PutLe32(&b[20], header);
  Put(b, 24, "LVM2 001");
  if (header + 40 <= b.size()) PutLe64(b, header + 32, deviceBytes);
  return b;
}

Bytes Luks(uint16_t version, uint64_t headerBytes) {
  Bytes b(512);
  Put(b, 0, "LUKS\xBA\xBE");
  PutBe16(b, 6, version);
  PutBe32(b, 8, static_cast<uint32_t>(headerBytes >> 32));
  PutBe32(b, 12, static_cast<uint32_t>(headerBytes));
  PutBe32(b, 104, 4096);  // LUKS1's payload offset
  return b;
}

// A LUKS2 header of 16 KiB whose JSON area (from 4 KiB) is `json`.
Bytes Luks2(const std::string& json) {
  Bytes b = Luks(2, 16384);
  b.resize(16384);
  Put(b, 4096, json.c_str());
  return b;
}

SectorBuffer Sector(const Bytes& b) {
  SectorBuffer s{};
  std::copy_n(b.begin(), kSectorBytes, s.begin());
  return s;
}

// A FAT boot sector of `total` sectors: one reserved sector, two FATs of one
// sector, 16 root entries.
SectorBuffer SmallFat(uint16_t total) {
  SectorBuffer s{};
  s[0] = 0xEB;
  s[2] = 0x90;
  mbr::PutLe16(&s[11], 512);
  s[13] = 1;
  mbr::PutLe16(&s[14], 1);
  s[16] = 2;
  mbr::PutLe16(&s[17], 16);
  mbr::PutLe16(&s[19], total);
  s[21] = 0xF8;
  mbr::PutLe16(&s[22], 1);
  mbr::SetBootSignature(s);
  return s;
}

SectorBuffer Fat32(uint32_t total) {
  SectorBuffer s = SmallFat(0);
  mbr::PutLe16(&s[14], 32);
  mbr::PutLe16(&s[17], 0);
  mbr::PutLe32(&s[32], total);
  mbr::PutLe16(&s[22], 0);
  mbr::PutLe32(&s[36], 1000);
  mbr::PutLe16(&s[50], 6);
  return s;
}

BlockSource BlocksOf(TestDisk& disk) {
  BlockSource source;
  source.Read = [&disk](uint64_t lba, uint32_t count, uint8_t* out) { return disk.ReadSectorsLba(0x80, lba, count, out); };
  return source;
}

}  // namespace

TEST(RecogniserTable, EveryKindHasItsRowAndItsSectorsBoundTheSearch) {
  std::set<std::string> names;
  for (int k = 0; k <= static_cast<int>(FsKind::Extended); ++k) {
    const FsKind kind = static_cast<FsKind>(k);
    const FsRecogniser& row = RecogniserOf(kind);
    EXPECT_EQ(row.Kind, kind) << k;
    EXPECT_TRUE(names.insert(row.Name).second) << row.Name;
    EXPECT_EQ(row.Test == nullptr, kind == FsKind::Extended) << row.Name;
    EXPECT_LE(row.First + row.Count - 1, DeepestRecognisedSector()) << row.Name;
  }
  EXPECT_EQ(RecogniserOf(FsKind::Fat16).TypeBeyond, 0x0E);
  EXPECT_EQ(RecogniserOf(FsKind::LvmPv).Type, 0x8E);
  EXPECT_EQ(RecogniserOf(FsKind::HfsPlus).Type, 0xAF);
  EXPECT_EQ(RecogniserOf(FsKind::Exfat).Type, 0x07);
}

// The marks of the file systems no Debian mkfs makes here (HFS+, bcachefs,
// ZFS), the size arithmetic of those whose fields need more than a product,
// and copies at places that are no partition's start.
TEST(VolumeRecognisers, MarksAndSizes) {
  struct Case {
    const char* what;
    FsTest test;
    Bytes bytes;
    std::optional<FsKind> kind;
    uint64_t sectors = 0;
    bool recorded = true;
  };
  const Case cases[] = {
      {"HFS+", RecogniseHfsPlus, HfsPlus("H+", 4, 4096, 1000), FsKind::HfsPlus, 8000},
      {"HFSX", RecogniseHfsPlus, HfsPlus("HX", 5, 8192, 10), FsKind::HfsPlus, 160},
      {"HFS+ of another version", RecogniseHfsPlus, HfsPlus("H+", 5, 4096, 1000), std::nullopt},
      {"HFS+ of odd blocks", RecogniseHfsPlus, HfsPlus("H+", 4, 3000, 1000), std::nullopt},
      {"bcachefs", RecogniseBcachefs, Bcachefs(8), FsKind::Bcachefs, 16, false},
      {"bcachefs's later copy", RecogniseBcachefs, Bcachefs(2048), std::nullopt},
      {"ZFS, fourth slot", RecogniseZfs, Zfs(3, 5000), FsKind::Zfs, 1024, false},
      {"ZFS without a version", RecogniseZfs, Zfs(3, 0), std::nullopt},
      {"JFS up to its inline log", RecogniseJfs, Jfs(0x10200900), FsKind::Jfs, 614400},
      {"JFS with its log elsewhere", RecogniseJfs, Jfs(0x10200100), FsKind::Jfs, 614400 - 512 * 8},
      {"btrfs: this device, not the whole", RecogniseBtrfs, Btrfs(2ull << 30, 1ull << 30), FsKind::Btrfs, 2097152},
      {"LVM2", RecogniseLvmPv, LvmLabel(1, 32, 100 << 20), FsKind::LvmPv, 204800},
      {"LVM2 label copied elsewhere", RecogniseLvmPv, LvmLabel(2, 32, 100 << 20), std::nullopt},
      {"LVM2 header off the sector", RecogniseLvmPv, LvmLabel(1, 480, 100 << 20), std::nullopt},
      {"LUKS1", RecogniseLuks1, Luks(1, 0), FsKind::Luks1, 4096, false},
      {"LUKS2", RecogniseLuks2, Luks(2, 16384), FsKind::Luks2, 64, false},
      {"LUKS2 of an odd header", RecogniseLuks2, Luks(2, 20000), std::nullopt},
      {"LUKS2 with a data segment of its own size", RecogniseLuks2,
       Luks2(R"({"keyslots":{},"segments":{"0":{"type":"crypt","offset":"16777216","size":"104857600","iv_tweak":"0"}},"digests":{}})"),
       FsKind::Luks2, (16777216 + 104857600) / 512, true},
      {"LUKS2 with a segment whose size is not whole sectors", RecogniseLuks2,
       Luks2(R"({"segments": {"0": {"offset": "16777216", "size": "1000", "type": "crypt"}}})"), FsKind::Luks2,
       16777216 / 512 + 2, true},
      {"LUKS2 with a dynamic segment", RecogniseLuks2,
       Luks2(R"({"segments":{"0":{"type":"crypt","offset":"16777216","size":"dynamic"}}})"), FsKind::Luks2, 64, false},
      {"LUKS2 with a segment cut off", RecogniseLuks2, Luks2(R"({"segments":{"0":{"offset":"16777216","size":"10)"),
       FsKind::Luks2, 64, false},
      {"LUKS1 read as 2", RecogniseLuks2, Luks(1, 16384), std::nullopt},
      {"XFS", RecogniseXfs, Xfs(0), FsKind::Xfs, 614400},
      {"XFS's copy at its group 1", RecogniseXfs, Xfs(1), std::nullopt},
      {"zeros", RecogniseXfs, Bytes(9 * 512), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = c.test(c.bytes);
    ASSERT_EQ(found.has_value(), c.kind.has_value());
    if (!found) continue;
    EXPECT_EQ(found->Kind, *c.kind);
    EXPECT_EQ(found->Sectors, c.sectors);
    EXPECT_EQ(found->SizeRecorded, c.recorded);
  }
}

// What records no size reaches up to the next partition found, or the disk's end.
TEST(Search, WhatRecordsNoSizeEndsWhereTheNextBegins) {
  TestDisk disk(100 * 2048);
  disk.SetSector(2048, Sector(Luks(2, 16384)));
  disk.SetSector(40 * 2048, Fat32(20 * 2048));
  disk.SetSector(60 * 2048, Sector(Luks(1, 0)));
  const SearchOutcome o = SearchLostPartitions(BlocksOf(disk), SearchLimits{16, 63, disk.SectorCount()});
  ASSERT_EQ(o.Found.size(), 3u);
  EXPECT_EQ(o.Found[0].Kind, FsKind::Luks2);
  EXPECT_EQ(o.Found[0].Sectors, 39u * 2048);
  EXPECT_FALSE(o.Found[0].SizeRecorded);
  EXPECT_EQ(o.Found[1].Kind, FsKind::Fat32);
  EXPECT_EQ(o.Found[2].Sectors, 40u * 2048);
}

// A FAT file system on every one of 262 144 tracks: every one is found, in
// time that grows with the disk, not with the square of what was found.
TEST(Search, AFileSystemOnEveryTrackIsSearchedInLinearTime) {
  constexpr uint64_t kTracks = 262144;
  // Three blocks' worth of tracks, each a boot sector and 62 zero sectors:
  // any block of the disk is a piece of it.
  std::vector<uint8_t> tracks(63 * 3 * 128 * kSectorBytes);
  const SectorBuffer fat = SmallFat(63);
  for (std::size_t at = 0; at < tracks.size(); at += 63 * kSectorBytes) std::copy(fat.begin(), fat.end(), tracks.begin() + static_cast<std::ptrdiff_t>(at));
  BlockSource source;
  source.Read = [&tracks](uint64_t lba, uint32_t count, uint8_t* out) {
    std::memcpy(out, tracks.data() + (lba % 63) * kSectorBytes, std::size_t{count} * kSectorBytes);
    return true;
  };
  const auto began = std::chrono::steady_clock::now();
  const SearchOutcome o = SearchLostPartitions(source, SearchLimits{255, 63, kTracks * 63});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!kSanitized) {
    EXPECT_LT(seconds, 5.0);  // the sanitizers' checks of every byte copied are no measure
  }
  ASSERT_EQ(o.Found.size(), kTracks - 1);  // track 0 holds the MBR
  EXPECT_EQ(o.Found.back().Start, (kTracks - 1) * 63);
  EXPECT_TRUE(o.Stale.empty());
}

// The search bounds itself by the disk's 64-bit size and by the 2^32 sectors
// an MBR addresses; the holes of an image are skipped, not read.
TEST(Search, DisksOfTwoTebibytesAndMoreWithHoles) {
  const SectorBuffer boot = Fat32(1 << 20);
  for (const uint64_t sectors : {uint64_t{1} << 32, (uint64_t{1} << 32) + (uint64_t{1} << 21)}) {
    SCOPED_TRACE(sectors);
    BlockSource source;
    std::set<uint64_t> read;
    source.Read = [&](uint64_t lba, uint32_t count, uint8_t* out) {
      read.insert(lba);
      std::memset(out, 0, std::size_t{count} * kSectorBytes);
      if (lba <= 2048 && 2048 < lba + count) std::memcpy(out + (2048 - lba) * kSectorBytes, boot.data(), kSectorBytes);
      return true;
    };
    // Data in the first 1 MiB and the 4 KiB at 2 048 alone.
    source.DataFrom = [](uint64_t lba) {
      if (lba < 8) return DataRun{lba, 8};
      if (lba < 2056) return DataRun{std::max<uint64_t>(lba, 2048), 2056};
      return DataRun{UINT64_MAX, UINT64_MAX};
    };
    const SearchOutcome o = SearchLostPartitions(source, SearchLimits{255, 63, sectors});
    ASSERT_EQ(o.Found.size(), 1u);
    EXPECT_EQ(o.Found[0].Start, 2048u);
    EXPECT_EQ(o.Found[0].Kind, FsKind::Fat32);
    EXPECT_EQ(o.DiskSectors, uint64_t{1} << 32);
    EXPECT_EQ(o.TotalSectors, sectors);
    EXPECT_EQ(o.SearchedTo, uint64_t{1} << 32);
    EXPECT_LT(read.size(), 10u);
  }
}

// On a disk without holes each read also asks the disk to fetch the places
// ahead, each once: nearly every block read was asked for before its read.
// On a disk with holes nothing is asked for.
TEST(Search, PlacesAheadAreFetchedBeforeTheyAreRead) {
  constexpr uint64_t kSectors = 64 * 2048;  // 64 MiB of zeros
  for (const bool holes : {false, true}) {
    SCOPED_TRACE(holes);
    std::vector<std::pair<uint64_t, uint64_t>> advised;  // first, end
    std::size_t reads = 0, foreseen = 0;
    BlockSource source;
    source.Read = [&](uint64_t lba, uint32_t count, uint8_t* out) {
      ++reads;
      for (const auto& [first, end] : advised) foreseen += first <= lba && lba + count <= end;
      std::memset(out, 0, std::size_t{count} * kSectorBytes);
      return true;
    };
    source.WillRead = [&](uint64_t lba, uint32_t count) { advised.emplace_back(lba, lba + count); };
    if (holes)  // data in the first 1 MiB alone
      source.DataFrom = [](uint64_t lba) { return lba < 2048 ? DataRun{lba, 2048} : DataRun{kSectors, UINT64_MAX}; };
    const SearchOutcome o = SearchLostPartitions(source, SearchLimits{255, 63, kSectors});
    EXPECT_EQ(o.SearchedTo, kSectors);
    std::set<std::pair<uint64_t, uint64_t>> once(advised.begin(), advised.end());
    EXPECT_EQ(once.size(), advised.size());
    for (const auto& [first, end] : advised) EXPECT_LE(end, kSectors);
    if (holes) {
      EXPECT_TRUE(advised.empty());
    } else {
      EXPECT_GT(reads, 200u);
      EXPECT_GE(foreseen * 10, reads * 9) << foreseen << " of " << reads;
    }
  }
}

// Through the disk table: a sparse image file of 2 TiB with a FAT32 at 2 048
// is searched to its end by SEEK_DATA and SEEK_HOLE, in a handful of reads.
TEST(Search, ASparseImageOfTwoTebibytesThroughTheDiskTable) {
  testkit::ScratchFolder scratch("recoverysearch");
  const std::string path = (scratch.Path() / "big.img").string();
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const SectorBuffer boot = Fat32(1 << 20);
    const bool made = ::ftruncate(fd, off_t{1} << 41) == 0 &&
                      ::pwrite(fd, boot.data(), boot.size(), 2048 * 512) == static_cast<ssize_t>(boot.size());
    ::close(fd);
    if (!made) GTEST_SKIP() << "this file system holds no sparse file of 2 TiB";
  }
  DiskEntry entry;
  entry.Path = path;
  DiskTableBios bios({entry}, {});
  DriveGeometry drive;
  drive.Extensions = true;
  const auto began = std::chrono::steady_clock::now();
  const SearchOutcome o = SearchLostPartitions(SectorWindows::OfBiosDisk(bios, drive), SearchLimits{255, 63, uint64_t{1} << 32});
  if (!kSanitized) {
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 30.0);
  }
  ASSERT_EQ(o.Found.size(), 1u);
  EXPECT_EQ(o.Found[0].Start, 2048u);
  EXPECT_EQ(o.SearchedTo, uint64_t{1} << 32);
  EXPECT_LT(o.Reads, 20u);
}

// An NTFS told only by the backup in its last sector, with a partition of a
// newer layout inside what it would cover, is listed as older, not taken.
TEST(Search, AFileSystemToldByItsBackupAroundANewerOneIsStale) {
  constexpr uint32_t kCylinder = 255 * 63;
  TestDisk disk(20 * kCylinder, ForcedGeometry{255, 63});
  SectorBuffer ntfs{};
  ntfs[0] = 0xEB;
  ntfs[2] = 0x90;
  std::memcpy(&ntfs[3], "NTFS    ", 8);
  mbr::PutLe16(&ntfs[11], 512);
  ntfs[13] = 8;
  mbr::PutLe32(&ntfs[40], 9 * kCylinder - 1);
  mbr::SetBootSignature(ntfs);
  disk.SetSector(10 * kCylinder - 1, ntfs);
  disk.SetSector(2 * kCylinder, Fat32(2 * kCylinder));
  const SearchOutcome o = SearchLostPartitions(BlocksOf(disk), SearchLimits{255, 63, disk.SectorCount()});
  ASSERT_EQ(o.Found.size(), 1u);
  EXPECT_EQ(o.Found[0].Start, 2 * kCylinder);
  ASSERT_EQ(o.Stale.size(), 1u);
  EXPECT_EQ(o.Stale[0].Found.Start, kCylinder);
  EXPECT_EQ(o.Stale[0].Found.Kind, FsKind::Ntfs);
  EXPECT_EQ(o.Stale[0].OverwrittenBy, std::vector<uint32_t>{2 * kCylinder});
}
