/*
 * Recognises file systems and extended boot records from single sectors, by checking fields at
 * fixed offsets and working out the size from them. RecogniseBootSector tests the signature, then
 * tries NTFS and FAT; RecogniseFat32Backup narrows its result. Superblocks and swap headers have a
 * test of their own, as they lie in a later sector. No state is kept, and a sector that fails a
 * test gives nullopt or false.
 */
#include "recovery/fsrecognition.h"

#include <algorithm>
#include <cstring>

namespace dos {

using mbr::GetLe16;
using mbr::GetLe32;

namespace {

// The high half is widened before the shift: shifting a 32-bit value by 32 is undefined.
uint64_t GetLe64(const uint8_t* p) { return GetLe32(p) | (uint64_t{GetLe32(p + 4)} << 32); }

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4. Zero is refused, which
// also keeps RecogniseFat from dividing by it.
bool IsPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

// A boot sector begins with a jump over its parameter block: EB xx 90 or E9 xx xx.
bool HasBootJump(const SectorBuffer& s) { return (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9; }

std::optional<FsFound> RecogniseNtfs(const SectorBuffer& s) {
  if (std::memcmp(&s[3], "NTFS    ", 8) != 0) return std::nullopt;
  if (GetLe16(&s[11]) != kSectorBytes || !IsPowerOfTwo(s[13])) return std::nullopt;
  const uint64_t total = GetLe64(&s[40]);
  // UINT64_MAX would wrap to a size of 0 when the backup sector is added.
  if (total == 0 || total == UINT64_MAX) return std::nullopt;
  return FsFound{FsKind::Ntfs, total + 1};
}

std::optional<FsFound> RecogniseFat(const SectorBuffer& s) {
  if (!HasBootJump(s) || GetLe16(&s[11]) != kSectorBytes) return std::nullopt;
  const unsigned perCluster = s[13];
  const unsigned reserved = GetLe16(&s[14]);
  const unsigned fats = s[16];
  const unsigned rootEntries = GetLe16(&s[17]);
  const uint8_t media = s[21];
  if (!IsPowerOfTwo(perCluster) || reserved == 0 || (fats != 1 && fats != 2)) return std::nullopt;
  if (media != 0xF0 && media < 0xF8) return std::nullopt;
  // The 16-bit total counts when it is set; larger volumes leave it 0 and use the 32-bit one.
  const uint64_t total = GetLe16(&s[19]) != 0 ? GetLe16(&s[19]) : GetLe32(&s[32]);
  if (total == 0) return std::nullopt;
  const uint16_t fat16Size = GetLe16(&s[22]);
  if (fat16Size == 0) {
    // FAT32: its FAT size lies at 36, and it has no fixed root folder.
    if (GetLe32(&s[36]) == 0 || rootEntries != 0) return std::nullopt;
    return FsFound{FsKind::Fat32, total};
  }
  // FAT12 and FAT16 differ only in their count of clusters (below 4085: FAT12).
  const uint64_t rootSectors = (uint64_t{rootEntries} * 32 + kSectorBytes - 1) / kSectorBytes;
  // Example with 512-byte sectors: 1 reserved, 2 FATs of 9 and 224 root entries (14 sectors) give
  // 33. Of 2880 sectors 2847 remain, at one per cluster 2847 clusters: FAT12.
  const uint64_t meta = reserved + uint64_t{fats} * fat16Size + rootSectors;
  // Without this the unsigned subtraction below could wrap to a huge cluster count.
  if (meta >= total) return std::nullopt;
  const uint64_t clusters = (total - meta) / perCluster;
  return FsFound{clusters < 4085 ? FsKind::Fat12 : FsKind::Fat16, total};
}

}  // namespace

const char* FsKindName(FsKind kind) {
  switch (kind) {
    case FsKind::Fat12: return "FAT12";
    case FsKind::Fat16: return "FAT16";
    case FsKind::Fat32: return "FAT32";
    case FsKind::Ntfs: return "NTFS";
    case FsKind::Ext2: return "ext2";
    case FsKind::Ext3: return "ext3";
    case FsKind::Ext4: return "ext4";
    case FsKind::Swap: return "Linux swap";
    case FsKind::Extended: return "extended";
  }
  return "?";
}

std::optional<FsFound> RecogniseBootSector(const SectorBuffer& s) {
  if (!mbr::HasBootSignature(s)) return std::nullopt;
  if (auto ntfs = RecogniseNtfs(s)) return ntfs;
  return RecogniseFat(s);
}

std::optional<FsFound> RecogniseFat32Backup(const SectorBuffer& s) {
  const auto found = RecogniseBootSector(s);
  if (!found || found->Kind != FsKind::Fat32 || GetLe16(&s[50]) != 6) return std::nullopt;
  return found;
}

std::optional<FsFound> RecogniseSuperblockSector(const SectorBuffer& s) {
  if (GetLe16(&s[56]) == 0xEF53) {
    // ext2/3/4: blocks of 1024 shl s_log_block_size bytes, the count's high
    // half only with the 64bit feature.
    const uint32_t logBlock = GetLe32(&s[24]);
    const uint32_t compat = GetLe32(&s[92]);
    const uint32_t incompat = GetLe32(&s[96]);
    // The limit of 6 (64 KiB blocks) also keeps the shift at the end to 7 at most.
    if (logBlock > 6 || GetLe32(&s[32]) == 0) return std::nullopt;
    uint64_t blocks = GetLe32(&s[4]);
    if (incompat & 0x80) blocks |= uint64_t{GetLe32(&s[0x150])} << 32;
    // Leaves eight spare bits, so the shift by up to 7 can't overflow.
    if (blocks == 0 || blocks > (UINT64_MAX >> 8)) return std::nullopt;
    // The order matters: ext4 usually has a journal too, so its features are tested before ext3's.
    const FsKind kind = (incompat & (0x40 | 0x80 | 0x200)) ? FsKind::Ext4  // extents, 64bit, flex_bg
                        : (compat & 0x4)                     ? FsKind::Ext3  // a journal
                                                             : FsKind::Ext2;
    // A block is 2 shl logBlock sectors: with logBlock 2 (4 KiB) the shift is 3, so 1000 blocks
    // make 8000 sectors.
    return FsFound{kind, blocks << (logBlock + 1)};
  }
  // Swap's header after its 1024 boot bytes: version 1, then the last page's number.
  const uint32_t lastPage = GetLe32(&s[4]);
  // Pages count from 0 and are taken as 4 KiB, 8 sectors each: last page 255 gives 2048 sectors.
  // The signature isn't tested here; that takes HasSwapSignature on another sector.
  if (GetLe32(&s[0]) == 1 && lastPage != 0) return FsFound{FsKind::Swap, (uint64_t{lastPage} + 1) * 8};
  return std::nullopt;
}

bool HasSwapSignature(const SectorBuffer& s) { return std::memcmp(&s[502], "SWAPSPACE2", 10) == 0; }

bool LooksLikeExtendedBootRecord(const SectorBuffer& s) {
  if (!mbr::HasBootSignature(s) || HasBootJump(s)) return false;
  auto entry = [&](int n) { return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(s, n + 1)); };
  auto empty = [&](int n) {
    const mbr::EntryBytes bytes = mbr::SectorEntry(s, n + 1);
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
  };
  auto isLink = [](uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; };
  if (!empty(2) || !empty(3)) return false;
  const mbr::PartitionEntry data = entry(0);
  const mbr::PartitionEntry link = entry(1);
  // The mask lets the boot indicator be 00 or 80. A link type is refused here, since the link
  // belongs in the second entry.
  const bool dataOk = empty(0) || (data.PartType != 0 && !isLink(data.PartType) && data.StartLba != 0 &&
                                   data.SectorCount != 0 && (data.BootIndicator & 0x7F) == 0);
  const bool linkOk = empty(1) || (isLink(link.PartType) && link.StartLba != 0 && link.SectorCount != 0 &&
                                   link.BootIndicator == 0);
  // Two empty entries would let a blank sector with just the signature pass.
  return dataOk && linkOk && !(empty(0) && empty(1));
}

}  // namespace dos
