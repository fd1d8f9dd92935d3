// The GPT file: the companion of an MBR image file that holds the disk's GUID
// partition table, since the 520-byte image holds sector 0 (the protective
// MBR) alone. It lies beside the image (DISK0.MBR, DISK0.GPT) and is bound to
// it by the image's fingerprint.
//
// Layout, all numbers little-endian, S the sector size:
//   0   8 bytes  "MBRGPTBK"
//   8   4 bytes  format version, 1
//   12  4 bytes  the disk's sector size S (512, 1024, 2048 or 4096)
//   16  8 bytes  the disk's size in sectors
//   24  32 bytes SHA-256 of the 520-byte image file written with it
//   56  4 bytes  the copies held: bit 0 the primary, bit 1 the backup (1 to 3)
//   60  4 bytes  zero
//   64  each copy held, the primary first:
//       8 bytes  its header's LBA
//       8 bytes  its partition entry array's LBA
//       4 bytes  the array's sectors N (1 to 1 MiB / S rounded up)
//       4 bytes  zero
//       S bytes  the header sector, then N * S bytes the array, as read
//   end 4 bytes  CRC-32 of every byte before it
// A file of any other size, mark, version or checksum is not a GPT file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mbr/gpt.h"
#include "mbr/imagefingerprint.h"

namespace mbr {

inline constexpr uint32_t kGptFileVersion = 1;
inline constexpr std::size_t kGptFileHeaderSize = 64;
inline constexpr std::size_t kGptCopyHeadSize = 24;
// The largest GPT file there is: two copies at 4096-byte sectors.
inline constexpr std::size_t kMaxGptFileSize =
    kGptFileHeaderSize + 2 * (kGptCopyHeadSize + 4096 + kGptMaxEntryBytes) + 4;

struct GptFile {
  uint32_t SectorSize = 512;
  uint64_t DiskSectors = 0;
  ImageFingerprint Fingerprint{};
  std::optional<GptCopy> Primary;  // at least one of them
  std::optional<GptCopy> Backup;

  bool operator==(const GptFile&) const = default;
};

std::vector<uint8_t> EncodeGptFile(const GptFile& file);
// nullopt when the bytes are not a GPT file.
std::optional<GptFile> DecodeGptFile(std::span<const uint8_t> bytes);

// The GPT file's name beside an image file, as the chain file's:
// DISK0.MBR gives DISK0.GPT, disk0.mbr disk0.gpt, DISK1.UND DISK1.UND.GPT.
std::string GptFileName(const std::string& imagePath);

}  // namespace mbr
