#include "recovery/volumerecognisers.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace dos {

namespace {

uint16_t Le16(std::span<const uint8_t> b, std::size_t at) { return mbr::GetLe16(&b[at]); }
uint32_t Le32(std::span<const uint8_t> b, std::size_t at) { return mbr::GetLe32(&b[at]); }
uint64_t Le64(std::span<const uint8_t> b, std::size_t at) { return Le32(b, at) | (uint64_t{Le32(b, at + 4)} << 32); }
uint16_t Be16(std::span<const uint8_t> b, std::size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t Be32(std::span<const uint8_t> b, std::size_t at) { return uint32_t{Be16(b, at)} << 16 | Be16(b, at + 2); }
uint64_t Be64(std::span<const uint8_t> b, std::size_t at) { return uint64_t{Be32(b, at)} << 32 | Be32(b, at + 4); }

bool Has(std::span<const uint8_t> b, std::size_t at, const char* mark, std::size_t length) {
  return std::memcmp(&b[at], mark, length) == 0;
}

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A block size of 512 bytes to 64 KiB.
bool IsBlockSize(uint64_t bytes) { return IsPowerOfTwo(bytes) && bytes >= 512 && bytes <= 65536; }

// Blocks of `blockBytes` as sectors; nullopt for none, or more than 64 bits hold.
std::optional<FsFound> Sized(FsKind kind, uint64_t blocks, uint64_t blockBytes) {
  if (blocks == 0 || blocks > UINT64_MAX / blockBytes) return std::nullopt;
  return FsFound{kind, blocks * blockBytes / kSectorBytes};
}

// A size recorded in bytes: the sectors that hold it all.
std::optional<FsFound> SizedBytes(FsKind kind, uint64_t bytes) {
  return Sized(kind, bytes / kSectorBytes + (bytes % kSectorBytes != 0 ? 1 : 0), kSectorBytes);
}

// What a volume without a recorded size covers for certain: its header.
FsFound HeaderOnly(FsKind kind, uint64_t sectors) { return FsFound{kind, sectors, false}; }

}  // namespace

std::optional<FsFound> RecogniseBtrfs(std::span<const uint8_t> sb) {
  // "_BHRfS_M" at 0x40; the superblock names its own place (bytenr, 64 KiB).
  if (!Has(sb, 0x40, "_BHRfS_M", 8) || Le64(sb, 0x30) != 0x10000) return std::nullopt;
  if (!IsBlockSize(Le32(sb, 0x90))) return std::nullopt;
  // The size of this device (dev_item.total_bytes), not of all the file system's.
  return SizedBytes(FsKind::Btrfs, Le64(sb, 0xC9 + 8));
}

std::optional<FsFound> RecogniseXfs(std::span<const uint8_t> sb) {
  // Big-endian: "XFSB", block size, data blocks, then blocks and count of the allocation groups.
  if (!Has(sb, 0, "XFSB", 4)) return std::nullopt;
  const uint32_t blockBytes = Be32(sb, 4);
  if (!IsBlockSize(blockBytes) || Be32(sb, 84) == 0 || Be32(sb, 88) == 0) return std::nullopt;
  // Every allocation group begins with a copy of the superblock; the first
  // is told by the header after it (one sector of sb_sectsize on), "XAGF"
  // with the group's number 0.
  const uint16_t sectorBytes = Be16(sb, 102);
  if (sectorBytes < 512 || sectorBytes > 4096 || !IsPowerOfTwo(sectorBytes)) return std::nullopt;
  if (!Has(sb, sectorBytes, "XAGF", 4) || Be32(sb, sectorBytes + 8) != 0) return std::nullopt;
  return Sized(FsKind::Xfs, Be64(sb, 8), blockBytes);
}

std::optional<FsFound> RecogniseF2fs(std::span<const uint8_t> sb) {
  // Magic 0xF2F52010, log2 of the sector size (9 to 12) and of the block size (12).
  if (Le32(sb, 0) != 0xF2F52010) return std::nullopt;
  const uint32_t logSector = Le32(sb, 8);
  const uint32_t logBlock = Le32(sb, 16);
  if (logSector < 9 || logSector > 12 || logBlock < logSector || logBlock > 16) return std::nullopt;
  return Sized(FsKind::F2fs, Le64(sb, 36), uint64_t{1} << logBlock);
}

std::optional<FsFound> RecogniseJfs(std::span<const uint8_t> sb) {
  if (!Has(sb, 0, "JFS1", 4)) return std::nullopt;
  const uint32_t blockBytes = Le32(sb, 16);
  const uint32_t deviceBlock = Le32(sb, 24);
  if (!IsBlockSize(blockBytes) || !IsBlockSize(deviceBlock)) return std::nullopt;
  // The aggregate's size (in device blocks) leaves out the fsck work area and
  // an inline log behind it: the partition reaches to the end of whichever
  // extent lies last. An extent: 24 bits length, 40 bits address, in blocks.
  auto extentEnd = [&](std::size_t at) {
    const uint32_t word = Le32(sb, at);
    const uint64_t address = (uint64_t{word >> 24} << 32) | Le32(sb, at + 4);
    return (address + (word & 0xFFFFFF)) * blockBytes;
  };
  constexpr uint32_t kInlineLog = 0x800;
  uint64_t bytes = Le64(sb, 8) * deviceBlock;
  bytes = std::max(bytes, extentEnd(80));                              // fsck work area
  if (Le32(sb, 36) & kInlineLog) bytes = std::max(bytes, extentEnd(72));  // the log
  return SizedBytes(FsKind::Jfs, bytes);
}

std::optional<FsFound> RecogniseNilfs2(std::span<const uint8_t> sb) {
  // Magic 0x3434 at 6, block size 1024 shl s_log_block_size, the device's bytes at 32.
  if (Le16(sb, 6) != 0x3434 || Le32(sb, 20) > 6) return std::nullopt;
  return SizedBytes(FsKind::Nilfs2, Le64(sb, 32));
}

std::optional<FsFound> RecogniseReiserfs(std::span<const uint8_t> sb) {
  // The formats 3.5, 3.6 and with a journal of its own, all at 52.
  if (!Has(sb, 52, "ReIsErFs", 8) && !Has(sb, 52, "ReIsEr2Fs", 9) && !Has(sb, 52, "ReIsEr3Fs", 9))
    return std::nullopt;
  const uint16_t blockBytes = Le16(sb, 44);
  if (!IsBlockSize(blockBytes)) return std::nullopt;
  return Sized(FsKind::Reiserfs, Le32(sb, 0), blockBytes);
}

std::optional<FsFound> RecogniseHfsPlus(std::span<const uint8_t> header) {
  // Big-endian: "H+" version 4 or HFSX's "HX" version 5, the allocation block size and their count.
  const bool plus = Has(header, 0, "H+", 2) && Be16(header, 2) == 4;
  const bool x = Has(header, 0, "HX", 2) && Be16(header, 2) == 5;
  if (!plus && !x) return std::nullopt;
  const uint32_t blockBytes = Be32(header, 40);
  if (!IsBlockSize(blockBytes)) return std::nullopt;
  return Sized(FsKind::HfsPlus, Be32(header, 44), blockBytes);
}

std::optional<FsFound> RecogniseLvmPv(std::span<const uint8_t> label) {
  // The label names its own sector (1) and the offset of the physical
  // volume's header, whose device size (bytes) follows its 32-byte id.
  if (!Has(label, 0, "LABELONE", 8) || !Has(label, 24, "LVM2 001", 8) || Le64(label, 8) != 1) return std::nullopt;
  const uint32_t header = Le32(label, 20);
  if (header < 32 || header + 40 > kSectorBytes) return std::nullopt;
  return SizedBytes(FsKind::LvmPv, Le64(label, header + 32));
}

namespace {

bool IsLuks(std::span<const uint8_t> h, uint16_t version) {
  return Has(h, 0, "LUKS\xBA\xBE", 6) && Be16(h, 6) == version;
}

}  // namespace

std::optional<FsFound> RecogniseLuks1(std::span<const uint8_t> h) {
  // The encrypted data begins at the payload offset (sectors); its end is not recorded.
  if (!IsLuks(h, 1)) return std::nullopt;
  const uint32_t payload = Be32(h, 104);
  if (payload == 0) return std::nullopt;
  return HeaderOnly(FsKind::Luks1, payload);
}

namespace {

// The decimal number of a JSON string value at `at`, after blanks ("16777216"), if it is one.
std::optional<uint64_t> JsonNumberText(std::string_view json, std::size_t at) {
  while (at < json.size() && (json[at] == ' ' || json[at] == '\n' || json[at] == '\t')) ++at;
  if (at >= json.size() || json[at] != '"') return std::nullopt;
  uint64_t value = 0;
  std::size_t i = at + 1;
  for (; i < json.size() && json[i] >= '0' && json[i] <= '9'; ++i) {
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(json[i] - '0');
  }
  if (i == at + 1 || i >= json.size() || json[i] != '"') return std::nullopt;
  return value;
}

// The end (bytes) of a LUKS2 volume's first data segment where its JSON
// area records it: "offset" and "size" of the first object in "segments",
// the size a number of bytes, not "dynamic" (which follows the device).
std::optional<uint64_t> Luks2SegmentEnd(std::string_view json) {
  const std::size_t segments = json.find("\"segments\"");
  if (segments == std::string_view::npos) return std::nullopt;
  const std::size_t object = json.find('{', segments);
  const std::size_t first = object == std::string_view::npos ? object : json.find('{', object + 1);
  if (first == std::string_view::npos) return std::nullopt;
  // the first segment: up to the brace that closes it
  std::size_t close = first;
  for (int depth = 0; close < json.size(); ++close) {
    if (json[close] == '{') ++depth;
    if (json[close] == '}' && --depth == 0) break;
  }
  if (close >= json.size()) return std::nullopt;
  const std::string_view segment = json.substr(first, close - first);
  const std::size_t offsetAt = segment.find("\"offset\":");
  const std::size_t sizeAt = segment.find("\"size\":");
  if (offsetAt == std::string_view::npos || sizeAt == std::string_view::npos) return std::nullopt;
  const auto offset = JsonNumberText(segment, offsetAt + 9);
  const auto size = JsonNumberText(segment, sizeAt + 7);
  if (!offset || !size || *size == 0 || *offset > UINT64_MAX - *size) return std::nullopt;
  return *offset + *size;
}

}  // namespace

std::optional<FsFound> RecogniseLuks2(std::span<const uint8_t> h) {
  // The binary header's size (bytes, 16 KiB to 4 MiB) is that of each of its two copies.
  if (!IsLuks(h, 2)) return std::nullopt;
  const uint64_t headerBytes = Be64(h, 8);
  if (!IsPowerOfTwo(headerBytes) || headerBytes < 16384 || headerBytes > (uint64_t{4} << 20)) return std::nullopt;
  // Its JSON area follows the first 4 KiB: a data segment of a fixed size gives the volume's.
  constexpr std::size_t kJsonAt = 4096;
  if (h.size() > kJsonAt) {
    const std::size_t end = static_cast<std::size_t>(std::min<uint64_t>(h.size(), headerBytes));
    const std::string_view json(reinterpret_cast<const char*>(h.data()) + kJsonAt, end - kJsonAt);
    if (const auto bytes = Luks2SegmentEnd(json.substr(0, json.find('\0')))) return SizedBytes(FsKind::Luks2, *bytes);
  }
  return HeaderOnly(FsKind::Luks2, 2 * headerBytes / kSectorBytes);
}

std::optional<FsFound> RecogniseBcachefs(std::span<const uint8_t> sb) {
  // The magic (either of its two ids) at 24, the superblock's own sector (8) at 104.
  static constexpr uint8_t kMagic[2][16] = {
      {0xC6, 0x85, 0x73, 0xF6, 0x4E, 0x1A, 0x45, 0xCA, 0x82, 0x65, 0xF5, 0x7F, 0x48, 0xBA, 0x6D, 0x81},
      {0xC6, 0x85, 0x73, 0xF6, 0x66, 0xCE, 0x90, 0xA9, 0xD9, 0x6A, 0x60, 0xCF, 0x80, 0x3D, 0xF7, 0xEF}};
  const bool magic = std::memcmp(&sb[24], kMagic[0], 16) == 0 || std::memcmp(&sb[24], kMagic[1], 16) == 0;
  if (!magic || Le64(sb, 104) != 8) return std::nullopt;
  return HeaderOnly(FsKind::Bcachefs, 16);
}

std::optional<FsFound> RecogniseZfs(std::span<const uint8_t> ring) {
  // The first 16 KiB of the first label's ring of uberblocks (slots of 1 KiB
  // or more, each used in turn, so a pool that has lived a minute has them
  // all): any slot with the magic 0x00BAB10C (in either byte order) and a
  // pool version.
  static constexpr uint8_t kLittle[8] = {0x0C, 0xB1, 0xBA, 0x00, 0, 0, 0, 0};
  static constexpr uint8_t kBig[8] = {0, 0, 0, 0, 0x00, 0xBA, 0xB1, 0x0C};
  constexpr uint64_t kHighestVersion = 5000;
  for (std::size_t at = 0; at + 16 <= ring.size(); at += 1024) {
    const bool little = std::memcmp(&ring[at], kLittle, 8) == 0;
    const bool big = std::memcmp(&ring[at], kBig, 8) == 0;
    if (!little && !big) continue;
    const uint64_t version = little ? Le64(ring, at + 8) : Be64(ring, at + 8);
    // The two labels at the front take 512 KiB.
    if (version != 0 && version <= kHighestVersion) return HeaderOnly(FsKind::Zfs, 1024);
  }
  return std::nullopt;
}

}  // namespace dos
