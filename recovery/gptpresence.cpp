/*
 * Tests LBA 1 and the last sector, each against the number it was read from, and folds both
 * results into one value. A failed read counts as a missing copy.
 */
#include "recovery/gptpresence.h"

#include <zlib.h>

#include <cstring>

#include "mbr/mbrimage.h"

namespace dos {

namespace {

uint64_t GetLe64(const uint8_t* p) { return mbr::GetLe32(p) | (uint64_t{mbr::GetLe32(p + 4)} << 32); }

// The CRC-32 of a GPT header: zlib's, over the header with its CRC field as zero.
uint32_t HeaderCrc(std::span<const uint8_t, kSectorBytes> sector, uint32_t headerBytes) {
  uint8_t header[kSectorBytes];
  std::memcpy(header, sector.data(), headerBytes);
  std::memset(header + 16, 0, 4);
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), header, headerBytes));
}

}  // namespace

bool IsGptHeader(std::span<const uint8_t, kSectorBytes> s, uint64_t lba) {
  if (std::memcmp(s.data(), "EFI PART", 8) != 0) return false;
  const uint32_t headerBytes = mbr::GetLe32(&s[12]);
  // Must precede HeaderCrc, which copies this many bytes into a 512-byte buffer; the minimum keeps
  // the LBA field at 24 under the CRC.
  if (headerBytes < 92 || headerBytes > kSectorBytes) return false;
  return GetLe64(&s[24]) == lba && HeaderCrc(s, headerBytes) == mbr::GetLe32(&s[16]);
}

GptCopies GptCopiesOnDisk(const std::function<bool(uint64_t, SectorBuffer&)>& read, uint64_t sectors) {
  // With 2 sectors the last one is LBA 1 itself; with 0 the subtraction below would wrap.
  if (sectors < 3) return GptCopies::None;
  SectorBuffer sector{};
  const bool primary = read(1, sector) && IsGptHeader(sector, 1);
  const bool backup = read(sectors - 1, sector) && IsGptHeader(sector, sectors - 1);
  return primary && backup ? GptCopies::Both : primary ? GptCopies::Primary : backup ? GptCopies::Backup : GptCopies::None;
}

}  // namespace dos
