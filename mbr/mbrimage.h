// The MBR image file: an 8-byte geometry header followed by the 512-byte MBR
// sector of a disk, and the 16-byte partition entries inside that sector.
// This is the one definition of the file that vorstal, orvane and mirkdale share.
// No Qt and no I/O here: callers read and write the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace mbr {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kImageSize = kHeaderSize + kSectorSize;  // 520
constexpr std::size_t kTableOffset = 446;                      // within the sector
constexpr std::size_t kEntrySize = 16;
constexpr int kEntryCount = 4;
// The highest cylinder that 10 CHS bits hold; from here on an address is read
// through the LBA fields and written as the marker FE FF FF.
constexpr int32_t kChsCylinderLimit = 1023;

// Little-endian field access. Structures are never cast onto bytes.
inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t GetLe64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLe32(p)) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32);
}
inline void PutLe64(uint8_t* p, uint64_t v) {
  PutLe32(p, static_cast<uint32_t>(v));
  PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The header of an image file: four unsigned 16-bit words in this order.
struct DiskGeometry {
  uint16_t Cylinders = 0;
  uint16_t Heads = 0;            // highest head number + 1
  uint16_t SectorsPerTrack = 0;  // CHS sector numbers run from 1 to this value
  uint16_t BytesPerSector = 0;

  bool operator==(const DiskGeometry&) const = default;
};

std::array<uint8_t, kHeaderSize> EncodeGeometry(const DiskGeometry& g);
DiskGeometry DecodeGeometry(std::span<const uint8_t, kHeaderSize> header);

using EntryBytes = std::array<uint8_t, kEntrySize>;

// One 16-byte entry of the partition table, field by field.
struct PartitionEntry {
  uint8_t BootIndicator = 0;   // 0x80: active
  uint8_t StartHead = 0;
  uint8_t StartSectorCyl = 0;  // bits 0-5 sector, bits 6-7 cylinder bits 8-9
  uint8_t StartCylLow = 0;
  uint8_t PartType = 0;
  uint8_t EndHead = 0;
  uint8_t EndSectorCyl = 0;
  uint8_t EndCylLow = 0;
  uint32_t StartLba = 0;
  uint32_t SectorCount = 0;

  static PartitionEntry FromBytes(std::span<const uint8_t, kEntrySize> bytes);
  EntryBytes ToBytes() const;
};

// cylinder = ((sector byte AND 0xC0) shl 2) + cylinder byte, 0 to 1023.
inline int32_t ChsCylinder(uint8_t sectorCyl, uint8_t cylLow) {
  return ((sectorCyl & 0xC0) << 2) + cylLow;
}

// A CHS address; cylinder and head count from 0, the sector from 1.
struct ChsAddress {
  uint32_t Cylinder = 0;
  uint32_t Head = 0;
  uint32_t Sector = 0;
};

// The address of an LBA on a geometry of `heads` and `sectorsPerTrack` (both
// above 0): sector = (lba mod S) + 1, head = (lba div S) mod H,
// cylinder = (lba div S) div H, on unsigned 32-bit values.
ChsAddress LbaAddress(uint32_t lba, uint16_t heads, uint16_t sectorsPerTrack);

// The address one end of an entry names: from its CHS bytes (head, sector and
// cylinder bits, cylinder low byte) below cylinder 1023, else from `lba` with
// the geometry's heads and sectors per track. With 0 heads or sectors there is
// nothing to divide by; the CHS bytes are then taken as they stand.
ChsAddress EntryAddress(uint8_t head, uint8_t sectorCyl, uint8_t cylLow, uint32_t lba, uint16_t heads,
                        uint16_t sectorsPerTrack);

// The sector-level view shared by the image and the disk tools' scan of MBR
// and EBR sectors.

// Where entry `number` (1 to 4) starts within a sector: 446 + 16 (number - 1).
std::size_t TableEntryOffset(int number);

// The 16 bytes of entry `number` (1 to 4) of the table in a sector.
EntryBytes SectorEntry(std::span<const uint8_t, kSectorSize> sector, int number);

// The boot signature 0x55 0xAA in the last two bytes of a sector.
bool HasBootSignature(std::span<const uint8_t, kSectorSize> sector);
void SetBootSignature(std::span<uint8_t, kSectorSize> sector);

// The editor's decoded form of one entry.
struct PartitionRow {
  bool Active = false;
  int32_t StartCyl = 0;
  int32_t StartHead = 0;
  int32_t StartSector = 0;  // 1-based; 0 in an empty entry
  int32_t EndCyl = 0;
  int32_t EndHead = 0;
  int32_t EndSector = 0;
  int32_t PartType = 0;
  EntryBytes Raw{};  // the bytes as they are to be saved

  bool operator==(const PartitionRow&) const = default;
};

// Types that may not carry the active flag: the links between tables (0x05,
// 0x0F) and FAT32 with LBA addresses (0x0C).
bool IsNoActiveType(int64_t type);

// Decodes an entry with the image's heads and sectors per track. Addresses whose
// CHS cylinder is 1023 are computed from the LBA fields. When heads or sectors
// per track are 0 that route has nothing to divide by; the address is then shown
// as the CHS bytes hold it (cylinder 1023 with its head and sector bits), so that
// writing the row back keeps the marker.
PartitionRow DecodeEntry(const EntryBytes& raw, uint16_t heads, uint16_t sectorsPerTrack);

// Encodes a row with the given first sector and count (their low 32 bits).
// Addresses with cylinder >= 1023 or sector > 63 become FE FF FF.
EntryBytes EncodeRow(const PartitionRow& row, int64_t firstSector, int64_t sectorCount);

// A whole image file in memory.
class MbrImage {
 public:
  MbrImage() = default;

  // The first 520 bytes of a file's content; nullopt when it is shorter.
  static std::optional<MbrImage> FromFileBytes(std::span<const uint8_t> content);
  // Header and sector as a new image.
  static MbrImage FromParts(const DiskGeometry& geometry, std::span<const uint8_t, kSectorSize> sector);

  const std::array<uint8_t, kImageSize>& Bytes() const { return bytes_; }

  DiskGeometry Geometry() const;
  void SetGeometry(const DiskGeometry& g);

  std::span<const uint8_t, kSectorSize> Sector() const {
    return std::span<const uint8_t, kSectorSize>(bytes_.data() + kHeaderSize, kSectorSize);
  }

  // Entries are numbered 1 to 4.
  EntryBytes Entry(int number) const;
  void SetEntry(int number, const EntryBytes& entry);

 private:
  std::size_t EntryOffset(int number) const;
  std::array<uint8_t, kImageSize> bytes_{};
};

}  // namespace mbr
