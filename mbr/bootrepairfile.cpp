/*
 * Turns a set of boot sector repairs into one byte buffer and back, without touching the disk. The
 * encoder fills header and records first and seals them with the checksum last. The decoder goes
 * the other way: mark, version, count and exact size, then checksum, and only then the records, so
 * no offset is used before the size has proved it valid.
 */
#include "mbr/bootrepairfile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "mbr/ebrchainfile.h"

namespace mbr {

namespace {

constexpr char kMark[8] = {'M', 'B', 'R', 'B', 'O', 'O', 'T', 'S'};
constexpr std::size_t kChecksumAt = 16;

bool Zero(const uint8_t* p, std::size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); }

// zlib's CRC-32 over the file, its own field taken as zero.
uint32_t Checksum(std::span<const uint8_t> bytes) {
  // These four zeros stand in for bytes 16 to 19, so the result is the same whether the field is
  // still empty, as in the encoder, or filled, as in the decoder. The input must hold at least 20
  // bytes, or the last length would wrap; both callers pass 64 or more.
  const uint8_t zero[4] = {};
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, bytes.data(), kChecksumAt);
  crc = crc32(crc, zero, sizeof zero);
  crc = crc32(crc, bytes.data() + kChecksumAt + 4, static_cast<uInt>(bytes.size() - kChecksumAt - 4));
  return static_cast<uint32_t>(crc);
}

}  // namespace

const char* RepairedVolumeName(RepairedVolume kind) {
  switch (kind) {
    case RepairedVolume::Ntfs: return "NTFS";
    case RepairedVolume::Fat32: return "FAT32";
    case RepairedVolume::Exfat: return "exFAT";
  }
  return "?";
}

std::vector<uint8_t> EncodeBootRepairFile(const BootRepairFile& file) {
  // The vector starts zeroed, which fills header bytes 20 to 31 and record bytes 25 to 31. The
  // decoder refuses a file where these are not zero.
  std::vector<uint8_t> bytes(kBootRepairHeaderSize + file.Records.size() * kBootRepairRecordSize);
  std::memcpy(bytes.data(), kMark, sizeof kMark);
  PutLe32(&bytes[8], kBootRepairFileVersion);
  PutLe32(&bytes[12], static_cast<uint32_t>(file.Records.size()));
  std::copy(file.ImageFingerprint.begin(), file.ImageFingerprint.end(), bytes.begin() + 32);
  uint8_t* at = bytes.data() + kBootRepairHeaderSize;
  for (const BootRepair& r : file.Records) {
    PutLe64(at, r.Target);
    PutLe64(at + 8, r.Backup);
    PutLe64(at + 16, r.VolumeStart);
    at[24] = static_cast<uint8_t>(r.Kind);
    std::copy(r.Sector.begin(), r.Sector.end(), at + 32);
    at += kBootRepairRecordSize;
  }
  PutLe32(&bytes[kChecksumAt], Checksum(bytes));
  return bytes;
}

std::optional<BootRepairFile> DecodeBootRepairFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBootRepairHeaderSize || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0) return std::nullopt;
  if (GetLe32(&bytes[8]) != kBootRepairFileVersion || !Zero(&bytes[20], 12)) return std::nullopt;
  const uint32_t count = GetLe32(&bytes[12]);
  // The count is capped before it is multiplied. Two records need exactly 64 + 2 * 544 = 1152
  // bytes; one byte more or less is refused, so the record loop cannot leave the buffer.
  if (count > kMaxBootRepairs || bytes.size() != kBootRepairHeaderSize + std::size_t{count} * kBootRepairRecordSize)
    return std::nullopt;
  if (GetLe32(&bytes[kChecksumAt]) != Checksum(bytes)) return std::nullopt;
  BootRepairFile file;
  std::copy_n(bytes.begin() + 32, file.ImageFingerprint.size(), file.ImageFingerprint.begin());
  file.Records.resize(count);
  const uint8_t* at = bytes.data() + kBootRepairHeaderSize;
  for (BootRepair& r : file.Records) {
    const uint8_t kind = at[24];
    // Checked before the cast, so Kind holds a named enumerator. One bad record rejects the whole
    // file, including records already read.
    if (kind < 1 || kind > 3 || !Zero(at + 25, 7)) return std::nullopt;
    r.Target = GetLe64(at);
    r.Backup = GetLe64(at + 8);
    r.VolumeStart = GetLe64(at + 16);
    r.Kind = static_cast<RepairedVolume>(kind);
    std::copy(at + 32, at + kBootRepairRecordSize, r.Sector.begin());
    at += kBootRepairRecordSize;
  }
  return file;
}

std::string BootRepairFileName(const std::string& imagePath) {
  // The chain file's name with its last three letters changed: ".EBR" is added or stands in for ".MBR".
  std::string name = ChainFileName(imagePath);
  // The chain name ends in "EBR" or "ebr", so its last letter tells the case: "disk0.mbr" gives
  // "disk0.ebr", then "disk0.bsr".
  const bool lower = name.back() == 'r';
  name.replace(name.size() - 3, 3, lower ? "bsr" : "BSR");
  return name;
}

}  // namespace mbr
