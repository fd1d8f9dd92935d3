#include "recovery/fsrecognition.h"

#include <algorithm>
#include <cstring>

#include "mbr/partitiontypes.h"
#include "recovery/volumerecognisers.h"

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

// An ext2/3/4 superblock, the primary (group 0) or a copy.
struct ExtSuperblock {
  FsFound Found;
  uint32_t Group;
  uint32_t FirstDataBlock;
  uint32_t BlocksPerGroup;
  uint64_t BlockBytes;
};

std::optional<ExtSuperblock> RecogniseExt(const SectorBuffer& s) {
  if (GetLe16(&s[56]) != 0xEF53) return std::nullopt;
  // Blocks of 1024 shl s_log_block_size bytes, the count's high half only
  // with the 64bit feature; a group's bitmap of one block bounds its blocks.
  const uint32_t logBlock = GetLe32(&s[24]);
  const uint32_t perGroup = GetLe32(&s[32]);
  const uint32_t compat = GetLe32(&s[92]);
  const uint32_t incompat = GetLe32(&s[96]);
  if (logBlock > 6 || perGroup == 0) return std::nullopt;
  const uint64_t blockBytes = uint64_t{1024} << logBlock;
  uint64_t blocks = GetLe32(&s[4]);
  if (incompat & 0x80) blocks |= uint64_t{GetLe32(&s[0x150])} << 32;
  if (blocks == 0 || blocks > (UINT64_MAX >> 8)) return std::nullopt;
  const FsKind kind = (incompat & (0x40 | 0x80 | 0x200)) ? FsKind::Ext4  // extents, 64bit, flex_bg
                      : (compat & 0x4)                     ? FsKind::Ext3  // a journal
                                                           : FsKind::Ext2;
  ExtSuperblock sb{FsFound{kind, blocks << (logBlock + 1)}, GetLe16(&s[90]), GetLe32(&s[20]), perGroup, blockBytes};
  if (sb.Group != 0 && (perGroup > 8 * blockBytes || uint64_t{sb.Group} * perGroup >= blocks)) return std::nullopt;
  return sb;
}

std::optional<FsFound> RecogniseExfat(const SectorBuffer& s) {
  // "EXFAT   " after the jump, zeros where FAT keeps its parameter block, the
  // volume's length in sectors of 2^n bytes (n 9 to 12), one or two FATs.
  if (!mbr::HasBootSignature(s) || std::memcmp(&s[3], "EXFAT   ", 8) != 0) return std::nullopt;
  if (std::any_of(&s[11], &s[64], [](uint8_t b) { return b != 0; })) return std::nullopt;
  const unsigned shift = s[108];
  const uint64_t length = GetLe64(&s[72]);
  if (shift < 9 || shift > 12 || (s[110] != 1 && s[110] != 2) || length == 0 || length > (UINT64_MAX >> 3))
    return std::nullopt;
  return FsFound{FsKind::Exfat, length << (shift - 9)};
}

}  // namespace

std::optional<FsFound> RecogniseBootSector(const SectorBuffer& s) {
  if (!mbr::HasBootSignature(s)) return std::nullopt;
  if (auto ntfs = RecogniseNtfs(s)) return ntfs;
  return RecogniseFat(s);
}

std::optional<FsFound> RecogniseExfatBootSector(const SectorBuffer& s) { return RecogniseExfat(s); }

std::optional<FsFound> RecogniseFat32Backup(const SectorBuffer& s) {
  const auto found = RecogniseBootSector(s);
  if (!found || found->Kind != FsKind::Fat32 || GetLe16(&s[50]) != 6) return std::nullopt;
  return found;
}

std::optional<FsFound> RecogniseSuperblockSector(const SectorBuffer& s) {
  if (const auto ext = RecogniseExt(s); ext && ext->Group == 0) return ext->Found;
  // Swap's header after its 1024 boot bytes: version 1, then the last page's number.
  const uint32_t lastPage = GetLe32(&s[4]);
  if (GetLe32(&s[0]) == 1 && lastPage != 0) return FsFound{FsKind::Swap, (uint64_t{lastPage} + 1) * 8};
  return std::nullopt;
}

std::optional<ExtCopy> RecogniseExtSuperblockCopy(const SectorBuffer& s) {
  const auto ext = RecogniseExt(s);
  if (!ext || ext->Group == 0) return std::nullopt;
  // The copy of group g begins block s_first_data_block + g * s_blocks_per_group.
  const uint64_t block = ext->FirstDataBlock + uint64_t{ext->Group} * ext->BlocksPerGroup;
  const uint64_t offset = block * (ext->BlockBytes / kSectorBytes);
  if (offset >= ext->Found.Sectors) return std::nullopt;
  return ExtCopy{offset, ext->Found, static_cast<uint32_t>(ext->BlockBytes)};
}

bool HasSwapSignature(const SectorBuffer& s) { return std::memcmp(&s[502], "SWAPSPACE2", 10) == 0; }

bool LooksLikeExtendedBootRecord(const SectorBuffer& s) {
  if (!mbr::HasBootSignature(s) || HasBootJump(s)) return false;
  auto entry = [&](int n) { return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(s, n + 1)); };
  auto empty = [&](int n) {
    const mbr::EntryBytes bytes = mbr::SectorEntry(s, n + 1);
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
  };
  if (!empty(2) || !empty(3)) return false;
  const mbr::PartitionEntry data = entry(0);
  const mbr::PartitionEntry link = entry(1);
  const bool dataOk = empty(0) || (data.PartType != 0 && !mbr::IsExtendedType(data.PartType) && data.StartLba != 0 &&
                                   data.SectorCount != 0 && (data.BootIndicator & 0x7F) == 0);
  const bool linkOk = empty(1) || (mbr::IsExtendedType(link.PartType) && link.StartLba != 0 && link.SectorCount != 0 &&
                                   link.BootIndicator == 0);
  return dataOk && linkOk && !(empty(0) && empty(1));
}

namespace {

// The tests of one sector take it as a sector buffer.
template <std::optional<FsFound> (*F)(const SectorBuffer&)>
std::optional<FsFound> OneSector(std::span<const uint8_t> bytes) {
  SectorBuffer sector;
  std::copy_n(bytes.begin(), kSectorBytes, sector.begin());
  return F(sector);
}

std::optional<FsFound> RecogniseFatFamily(const SectorBuffer& s) {
  const auto found = RecogniseBootSector(s);
  return found && found->Kind != FsKind::Ntfs ? found : std::nullopt;
}

std::optional<FsFound> RecogniseNtfsBoot(const SectorBuffer& s) {
  const auto found = RecogniseBootSector(s);
  return found && found->Kind == FsKind::Ntfs ? found : std::nullopt;
}

std::optional<FsFound> RecogniseExtPrimary(const SectorBuffer& s) {
  const auto ext = RecogniseExt(s);
  return ext && ext->Group == 0 ? std::optional<FsFound>(ext->Found) : std::nullopt;
}

// Sectors 2 to 7: the header after the boot bytes and the signature that ends the first 4 KiB page.
std::optional<FsFound> RecogniseSwap(std::span<const uint8_t> bytes) {
  const uint32_t lastPage = GetLe32(&bytes[4]);
  const std::size_t signature = (kSwapSignatureSector - 2) * kSectorBytes + 502;
  if (GetLe32(&bytes[0]) != 1 || lastPage == 0 || std::memcmp(&bytes[signature], "SWAPSPACE2", 10) != 0)
    return std::nullopt;
  return FsFound{FsKind::Swap, (uint64_t{lastPage} + 1) * 8};
}

// FAT12, FAT16 and FAT32 are told apart by one test: the three rows share it
// and the first row that accepts, whatever kind it finds, wins. The rows of
// the first sector come first (the extended boot record among them: its chain
// is walked), then those whose marks lie deeper in.
constexpr FsRecogniser kRecognisers[] = {
    // kind, name, sectors looked at (first, count), type by cylinder 1023 and beyond, test, backup
    {FsKind::Ntfs, "NTFS", 0, 1, 0x07, 0x07, OneSector<RecogniseNtfsBoot>},
    {FsKind::Fat12, "FAT12", 0, 1, 0x01, 0x01, OneSector<RecogniseFatFamily>},
    {FsKind::Fat16, "FAT16", 0, 1, 0x06, 0x0E, OneSector<RecogniseFatFamily>},
    {FsKind::Fat32, "FAT32", 0, 1, 0x0C, 0x0C, OneSector<RecogniseFatFamily>, 6, OneSector<RecogniseFat32Backup>},
    {FsKind::Exfat, "exFAT", 0, 1, 0x07, 0x07, OneSector<RecogniseExfat>, 12, OneSector<RecogniseExfat>},
    {FsKind::Xfs, "XFS", 0, 9, 0x83, 0x83, RecogniseXfs},
    {FsKind::Luks1, "LUKS1", 0, 1, 0x83, 0x83, RecogniseLuks1},
    {FsKind::Luks2, "LUKS2", 0, 15, 0x83, 0x83, RecogniseLuks2},  // the JSON area's first 3.5 KiB: within the head read
    {FsKind::Extended, "extended", 0, 1, 0x05, 0x0F, nullptr},
    {FsKind::LvmPv, "LVM2 physical volume", 1, 1, 0x8E, 0x8E, RecogniseLvmPv},
    {FsKind::Ext2, "ext2", 2, 1, 0x83, 0x83, OneSector<RecogniseExtPrimary>},
    {FsKind::Ext3, "ext3", 2, 1, 0x83, 0x83, OneSector<RecogniseExtPrimary>},
    {FsKind::Ext4, "ext4", 2, 1, 0x83, 0x83, OneSector<RecogniseExtPrimary>},
    {FsKind::Swap, "Linux swap", 2, 6, 0x82, 0x82, RecogniseSwap},
    {FsKind::F2fs, "F2FS", 2, 1, 0x83, 0x83, RecogniseF2fs},
    {FsKind::Nilfs2, "NILFS2", 2, 1, 0x83, 0x83, RecogniseNilfs2},
    {FsKind::HfsPlus, "HFS+", 2, 1, 0xAF, 0xAF, RecogniseHfsPlus},
    {FsKind::Bcachefs, "bcachefs member", 8, 1, 0x83, 0x83, RecogniseBcachefs},
    {FsKind::Jfs, "JFS", 64, 1, 0x83, 0x83, RecogniseJfs},
    {FsKind::Btrfs, "btrfs", 128, 1, 0x83, 0x83, RecogniseBtrfs},
    {FsKind::Reiserfs, "ReiserFS", 128, 1, 0x83, 0x83, RecogniseReiserfs},
    {FsKind::Zfs, "ZFS member", 256, 32, 0xBF, 0xBF, RecogniseZfs},
};

}  // namespace

std::span<const FsRecogniser> Recognisers() { return kRecognisers; }

const FsRecogniser& RecogniserOf(FsKind kind) {
  for (const FsRecogniser& r : kRecognisers) {
    if (r.Kind == kind) return r;
  }
  return kRecognisers[std::size(kRecognisers) - 1];
}

const char* FsKindName(FsKind kind) { return RecogniserOf(kind).Name; }

uint32_t DeepestRecognisedSector() {
  uint32_t deepest = 0;
  for (const FsRecogniser& r : kRecognisers) {
    deepest = std::max(deepest, r.First + r.Count - 1);
    if (r.BackupTest) deepest = std::max(deepest, r.BackupFirst + r.Count - 1);
  }
  return deepest;
}

}  // namespace dos
