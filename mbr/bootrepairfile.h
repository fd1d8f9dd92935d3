// The boot repair file: the companion of a recovered MBR image that holds the
// boot sectors to put back where a volume's own are damaged and its backup
// is whole (NTFS, FAT32, exFAT). It lies beside the image (SCAN.MBR,
// SCAN.BSR) and is written before it.
//
// Layout, all numbers little-endian:
//   0   8 bytes  "MBRBOOTS"
//   8   4 bytes  format version, 1
//   12  4 bytes  number of records N (at most kMaxBootRepairs)
//   16  4 bytes  CRC-32 of the whole file, these 4 bytes taken as zero
//   20  12 bytes zero
//   32  32 bytes SHA-256 of the 520-byte image it was written with (all zero:
//                not recorded, as by the first writer; a restore takes such a file)
//   64  N records of 544 bytes:
//         0  8 bytes  the sector to write (absolute LBA)
//         8  8 bytes  the sector its bytes were copied from (the backup)
//         16 8 bytes  the volume's first sector
//         24 1 byte   the volume's kind: 1 NTFS, 2 FAT32, 3 exFAT
//         25 7 bytes  zero
//         32 512 bytes the sector's new bytes
// A file of any other size, mark, version or checksum is not a boot repair file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mbr/ebrchain.h"
#include "mbr/mbrimage.h"

namespace mbr {

inline constexpr std::size_t kBootRepairHeaderSize = 64;
inline constexpr std::size_t kBootRepairRecordSize = 32 + kSectorSize;
inline constexpr uint32_t kBootRepairFileVersion = 1;
// Twelve sectors of an exFAT's boot region for each of far more volumes than a table holds.
inline constexpr uint32_t kMaxBootRepairs = 65536;

enum class RepairedVolume : uint8_t { Ntfs = 1, Fat32 = 2, Exfat = 3 };
const char* RepairedVolumeName(RepairedVolume kind);  // "NTFS", "FAT32", "exFAT"

struct BootRepair {
  uint64_t Target = 0;
  uint64_t Backup = 0;
  uint64_t VolumeStart = 0;
  RepairedVolume Kind = RepairedVolume::Ntfs;
  SectorBytes Sector{};
  bool operator==(const BootRepair&) const = default;
};

struct BootRepairFile {
  std::array<uint8_t, 32> ImageFingerprint{};  // zero: not recorded
  std::vector<BootRepair> Records;
};

std::vector<uint8_t> EncodeBootRepairFile(const BootRepairFile& file);
// nullopt when the bytes are not a boot repair file (mark, version, size, count, checksum, kind, zeros).
std::optional<BootRepairFile> DecodeBootRepairFile(std::span<const uint8_t> bytes);

// "SCAN.MBR" -> "SCAN.BSR", named as the chain file is (ChainFileName).
std::string BootRepairFileName(const std::string& imagePath);

}  // namespace mbr
