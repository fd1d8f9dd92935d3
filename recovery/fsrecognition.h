// What the first sectors of a partition say about it: the boot sectors of
// FAT12/16/32 and NTFS, the superblock of ext2/3/4, the header of Linux swap
// and the partition table of an extended boot record. Each test looks at the
// bytes it is given; reading them is the caller's job.
#pragma once

#include <cstdint>
#include <optional>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"

namespace dos {

enum class FsKind { Fat12, Fat16, Fat32, Ntfs, Ext2, Ext3, Ext4, Swap, Extended };

// "FAT16", "ext4", "Linux swap", "extended" and so on.
const char* FsKindName(FsKind kind);

struct FsFound {
  FsKind Kind;
  uint64_t Sectors;  // how far the file system reaches from its first sector
};

// A FAT12/16/32 or NTFS boot sector at a partition's first sector, with its
// size: FAT's total sectors, NTFS's total + 1 (its backup boot sector lies in
// the partition's last sector, just after the file system it describes).
std::optional<FsFound> RecogniseBootSector(const SectorBuffer& sector);

// The backup of a FAT32 boot sector (found at the partition's sector 6): a
// FAT32 boot sector that names sector 6 as its backup's place.
std::optional<FsFound> RecogniseFat32Backup(const SectorBuffer& sector);

// The partition's sector 2 (bytes 1024 to 1535): an ext2/3/4 superblock
// (magic 0xEF53 at byte 1080 of the partition) or the header of Linux swap
// (version 1 and its last page). Swap is only sure with its signature at the
// end of the first page: SwapSignatureAt names the sector that holds it.
std::optional<FsFound> RecogniseSuperblockSector(const SectorBuffer& third);

// The sector of the partition (counted from 0) that ends the first 4 KiB
// page, and whether it carries "SWAPSPACE2" at the page's end.
inline constexpr uint32_t kSwapSignatureSector = 7;
bool HasSwapSignature(const SectorBuffer& sector);

// An extended boot record: the signature, no boot sector's jump, and a table
// whose entries 3 and 4 are empty, whose first entry is a data partition or
// empty and whose second is a link or empty, with at least one of them used.
bool LooksLikeExtendedBootRecord(const SectorBuffer& sector);

}  // namespace dos
