/*
 * Packs the GPT copies of a disk into one byte block and unpacks it again. Encoding appends a
 * fixed header, each copy present and a closing CRC; decoding checks mark, version and CRC before
 * it trusts a length, then walks the copies with an offset that GetCopy advances. Both directions
 * must agree byte for byte, so PutCopy and GetCopy change together.
 */
#include "mbr/gptfile.h"

#include <algorithm>
#include <cstring>

#include "mbr/companionname.h"
#include "mbr/mbrimage.h"

namespace mbr {

namespace {

constexpr char kMark[8] = {'M', 'B', 'R', 'G', 'P', 'T', 'B', 'K'};

bool KnownSectorSize(uint32_t size) { return size == 512 || size == 1024 || size == 2048 || size == 4096; }

// Header must be exactly one sector and Entries one or more whole sectors, because GetCopy cuts
// the bytes by those sizes. Positions are kept as an offset, since growing the vector can move its
// storage. The head's last four bytes stay zero from resize, as GetCopy demands.
void PutCopy(std::vector<uint8_t>& out, const GptCopy& copy, uint32_t sectorSize) {
  const std::size_t at = out.size();
  out.resize(at + kGptCopyHeadSize);
  PutLe64(&out[at], copy.HeaderLba);
  PutLe64(&out[at + 8], copy.EntriesLba);
  PutLe32(&out[at + 16], static_cast<uint32_t>(copy.Entries.size() / sectorSize));
  out.insert(out.end(), copy.Header.begin(), copy.Header.end());
  out.insert(out.end(), copy.Entries.begin(), copy.Entries.end());
}

// One copy at `at`, moved past it; nullopt when it does not fit or is malformed.
std::optional<GptCopy> GetCopy(std::span<const uint8_t> bytes, std::size_t& at, uint32_t sectorSize) {
  if (bytes.size() - at < kGptCopyHeadSize) return std::nullopt;
  GptCopy copy;
  copy.HeaderLba = GetLe64(&bytes[at]);
  copy.EntriesLba = GetLe64(&bytes[at + 8]);
  const uint64_t sectors = GetLe32(&bytes[at + 16]);
  // The limit is 2048 sectors at 512 bytes and 256 at 4096. Checking it first keeps the length
  // computed below small. The division needs the sector size DecodeGptFile has already checked.
  const uint64_t maxSectors = (kGptMaxEntryBytes + sectorSize - 1) / sectorSize;
  if (sectors == 0 || sectors > maxSectors || GetLe32(&bytes[at + 20]) != 0) return std::nullopt;
  at += kGptCopyHeadSize;
  const std::size_t length = sectorSize + static_cast<std::size_t>(sectors) * sectorSize;
  if (bytes.size() - at < length) return std::nullopt;
  copy.Header.assign(bytes.begin() + at, bytes.begin() + at + sectorSize);
  copy.Entries.assign(bytes.begin() + at + sectorSize, bytes.begin() + at + length);
  at += length;
  return copy;
}

}  // namespace

std::vector<uint8_t> EncodeGptFile(const GptFile& file) {
  std::vector<uint8_t> out(kGptFileHeaderSize);
  std::memcpy(out.data(), kMark, sizeof kMark);
  PutLe32(&out[8], kGptFileVersion);
  PutLe32(&out[12], file.SectorSize);
  PutLe64(&out[16], file.DiskSectors);
  std::copy(file.Fingerprint.begin(), file.Fingerprint.end(), out.begin() + 24);
  PutLe32(&out[56], (file.Primary ? 1u : 0u) | (file.Backup ? 2u : 0u));
  if (file.Primary) PutCopy(out, *file.Primary, file.SectorSize);
  if (file.Backup) PutCopy(out, *file.Backup, file.SectorSize);
  // Taken before the four CRC bytes are appended, so it covers everything but itself. One copy
  // with 32 array sectors of 512 bytes gives 64 + 24 + 512 + 16384 + 4 = 16988 bytes.
  const uint32_t crc = Crc32(out);
  out.resize(out.size() + 4);
  PutLe32(&out[out.size() - 4], crc);
  return out;
}

std::optional<GptFile> DecodeGptFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kGptFileHeaderSize + 4 || bytes.size() > kMaxGptFileSize ||
      std::memcmp(bytes.data(), kMark, sizeof kMark) != 0)
    return std::nullopt;
  if (GetLe32(&bytes[8]) != kGptFileVersion || GetLe32(&bytes[60]) != 0) return std::nullopt;
  // The copies are read from this span, so that none can reach into the closing CRC.
  const std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
  if (Crc32(body) != GetLe32(&bytes[bytes.size() - 4])) return std::nullopt;
  GptFile file;
  file.SectorSize = GetLe32(&bytes[12]);
  file.DiskSectors = GetLe64(&bytes[16]);
  std::copy_n(bytes.begin() + 24, file.Fingerprint.size(), file.Fingerprint.begin());
  const uint32_t copies = GetLe32(&bytes[56]);
  if (!KnownSectorSize(file.SectorSize) || copies == 0 || copies > 3) return std::nullopt;
  std::size_t at = kGptFileHeaderSize;
  if (copies & 1) {
    file.Primary = GetCopy(body, at, file.SectorSize);
    if (!file.Primary) return std::nullopt;
  }
  if (copies & 2) {
    file.Backup = GetCopy(body, at, file.SectorSize);
    if (!file.Backup) return std::nullopt;
  }
  // Bytes left over after the announced copies make the file malformed, even when its CRC matches.
  if (at != body.size()) return std::nullopt;
  return file;
}

std::string GptFileName(const std::string& imagePath) { return CompanionFileName(imagePath, "GPT"); }

}  // namespace mbr
