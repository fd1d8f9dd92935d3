// What the first sectors of a partition say about it. The recognisers are
// one table: each row names a file system, the sectors of the partition it
// looks at, the partition type it gets and its test. Each test looks at the
// bytes it is given; reading them is the caller's job. One more file system
// is one more kind, one row and one test.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"

namespace dos {

enum class FsKind {
  Fat12, Fat16, Fat32, Ntfs, Exfat, Ext2, Ext3, Ext4, Swap, Btrfs, Xfs, F2fs, Jfs, Nilfs2, Reiserfs, HfsPlus,
  LvmPv, Luks1, Luks2, Bcachefs, Zfs, Extended
};

// "FAT16", "ext4", "Linux swap", "extended" and so on.
const char* FsKindName(FsKind kind);

struct FsFound {
  FsKind Kind;
  uint64_t Sectors;  // how far the file system reaches from its first sector
  // False where the file system records no size of its own (LUKS, bcachefs,
  // ZFS): Sectors is then only what its header covers.
  bool SizeRecorded = true;
};

// The bytes of `Count` sectors from sector `First` of a partition.
using FsTest = std::optional<FsFound> (*)(std::span<const uint8_t> bytes);

struct FsRecogniser {
  FsKind Kind;
  const char* Name;
  uint32_t First;  // the sectors the test looks at, counted from the partition's first
  uint32_t Count;
  uint8_t Type;        // the partition's type when it ends by cylinder 1023
  uint8_t TypeBeyond;  // and when it passes it
  FsTest Test;         // nullptr for the extended partition: its chain is walked
  // A copy at a fixed place, for a partition whose first sectors are damaged
  // (BackupTest nullptr: none).
  uint32_t BackupFirst = 0;
  FsTest BackupTest = nullptr;
};

// The rows in the order they are tried: the first that accepts wins.
std::span<const FsRecogniser> Recognisers();
const FsRecogniser& RecogniserOf(FsKind kind);

// The last sector any row looks at, counted from the partition's first.
uint32_t DeepestRecognisedSector();

// A FAT12/16/32 or NTFS boot sector at a partition's first sector, with its
// size: FAT's total sectors, NTFS's total + 1 (its backup boot sector lies in
// the partition's last sector, just after the file system it describes).
std::optional<FsFound> RecogniseBootSector(const SectorBuffer& sector);

// An exFAT's main or backup boot sector, with the volume's size.
std::optional<FsFound> RecogniseExfatBootSector(const SectorBuffer& sector);

// The backup of a FAT32 boot sector (found at the partition's sector 6): a
// FAT32 boot sector that names sector 6 as its backup's place.
std::optional<FsFound> RecogniseFat32Backup(const SectorBuffer& sector);

// The partition's sector 2 (bytes 1024 to 1535): the primary superblock of
// ext2/3/4 (magic 0xEF53 at byte 1080 of the partition, group 0) or the
// header of Linux swap (version 1 and its last page). Swap is only sure with
// its signature at the end of the first page (HasSwapSignature, sector 7).
std::optional<FsFound> RecogniseSuperblockSector(const SectorBuffer& third);

inline constexpr uint32_t kSwapSignatureSector = 7;
bool HasSwapSignature(const SectorBuffer& sector);

// A copy of an ext superblock, which begins a block of its group: the group
// it names (s_block_group_nr) and its layout tell how far after the file
// system's first sector it lies.
struct ExtCopy {
  uint64_t Offset;  // sectors from the file system's first sector to this one
  FsFound Found;
  uint32_t BlockBytes = 0;
};
std::optional<ExtCopy> RecogniseExtSuperblockCopy(const SectorBuffer& sector);

// An extended boot record: the signature, no boot sector's jump, and a table
// whose entries 3 and 4 are empty, whose first entry is a data partition or
// empty and whose second is a link or empty, with at least one of them used.
bool LooksLikeExtendedBootRecord(const SectorBuffer& sector);

}  // namespace dos
