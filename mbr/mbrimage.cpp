/*
 * Converts between the raw bytes of an MBR image and the values an editor works with. An image is
 * a small geometry header followed by sector 0, and MbrImage keeps both as one byte array, reading
 * and writing parts of it on request. PartitionEntry mirrors an entry's stored fields, while
 * PartitionRow holds resolved addresses: DecodeEntry takes them from the CHS bytes or computes
 * them from the LBA, and EncodeRow packs them again. Entry numbers run from 1 and are checked in
 * TableEntryOffset, through which entry access goes.
 */
#include "mbr/mbrimage.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "mbr/partitiontypes.h"

namespace mbr {

std::array<uint8_t, kHeaderSize> EncodeGeometry(const DiskGeometry& g) {
  std::array<uint8_t, kHeaderSize> h{};
  PutLe16(&h[0], g.Cylinders);
  PutLe16(&h[2], g.Heads);
  PutLe16(&h[4], g.SectorsPerTrack);
  PutLe16(&h[6], g.BytesPerSector);
  return h;
}

DiskGeometry DecodeGeometry(std::span<const uint8_t, kHeaderSize> h) {
  return DiskGeometry{GetLe16(&h[0]), GetLe16(&h[2]), GetLe16(&h[4]), GetLe16(&h[6])};
}

// Splits the bytes without interpreting them: the sector byte still carries the cylinder's top two
// bits. All 16 bytes are kept, so ToBytes gives back the same entry.
PartitionEntry PartitionEntry::FromBytes(std::span<const uint8_t, kEntrySize> b) {
  PartitionEntry e;
  e.BootIndicator = b[0];
  e.StartHead = b[1];
  e.StartSectorCyl = b[2];
  e.StartCylLow = b[3];
  e.PartType = b[4];
  e.EndHead = b[5];
  e.EndSectorCyl = b[6];
  e.EndCylLow = b[7];
  e.StartLba = GetLe32(&b[8]);
  e.SectorCount = GetLe32(&b[12]);
  return e;
}

EntryBytes PartitionEntry::ToBytes() const {
  EntryBytes b{};
  b[0] = BootIndicator;
  b[1] = StartHead;
  b[2] = StartSectorCyl;
  b[3] = StartCylLow;
  b[4] = PartType;
  b[5] = EndHead;
  b[6] = EndSectorCyl;
  b[7] = EndCylLow;
  PutLe32(&b[8], StartLba);
  PutLe32(&b[12], SectorCount);
  return b;
}

// Heads and sectors per track must not be zero, as both are divisors. LBA 2048 with 255 heads and
// 63 sectors: track 32, so cylinder 0, head 32, and sector 2048 % 63 + 1 = 33, since sectors count
// from 1.
ChsAddress LbaAddress(uint32_t lba, uint16_t heads, uint16_t sectorsPerTrack) {
  const uint32_t track = lba / sectorsPerTrack;
  return ChsAddress{track / heads, track % heads, lba % sectorsPerTrack + 1};
}

ChsAddress EntryAddress(uint8_t head, uint8_t sectorCyl, uint8_t cylLow, uint32_t lba, uint16_t heads,
                        uint16_t sectorsPerTrack) {
  const int32_t cyl = ChsCylinder(sectorCyl, cylLow);
  // A stored cylinder below the limit is taken as it stands. At the limit the CHS bytes can no
  // longer tell the place, so it is computed from the LBA, unless a zero in the geometry would
  // make that a division by zero.
  if (cyl < kChsCylinderLimit || heads == 0 || sectorsPerTrack == 0) {
    return ChsAddress{static_cast<uint32_t>(cyl), head, static_cast<uint32_t>(sectorCyl & 0x3F)};
  }
  return LbaAddress(lba, heads, sectorsPerTrack);
}

// Throws std::out_of_range for a number outside 1 to kEntryCount, before any byte is touched.
std::size_t TableEntryOffset(int number) {
  if (number < 1 || number > kEntryCount) throw std::out_of_range("partition entry number");
  return kTableOffset + static_cast<std::size_t>(number - 1) * kEntrySize;
}

EntryBytes SectorEntry(std::span<const uint8_t, kSectorSize> sector, int number) {
  EntryBytes e{};
  std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(TableEntryOffset(number)), kEntrySize, e.begin());
  return e;
}

bool HasBootSignature(std::span<const uint8_t, kSectorSize> sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

void SetBootSignature(std::span<uint8_t, kSectorSize> sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

bool IsNoActiveType(int64_t type) {
  // Tested before the narrowing below, which would turn 0x105 into type 0x05.
  if (type < 0 || type > 0xFF) return false;
  const auto t = static_cast<uint8_t>(type);
  return IsDosLinkType(t) || t == kFat32LbaType;
}

namespace {

struct Chs {
  int32_t cyl, head, sector;
};

// The editor's address of one end of an entry. On a geometry of one or two
// sectors per cylinder a cylinder computed from the LBA can pass the signed
// 32-bit field; it is held at the field's maximum, so that it stays beyond CHS
// (a wrapped, negative cylinder would be written back as a real address).
Chs DecodeAddress(uint8_t head, uint8_t sectorCyl, uint8_t cylLow, uint32_t lba, uint16_t heads,
                  uint16_t sectors) {
  const ChsAddress a = EntryAddress(head, sectorCyl, cylLow, lba, heads, sectors);
  return Chs{static_cast<int32_t>(std::min<uint32_t>(a.Cylinder, INT32_MAX)), static_cast<int32_t>(a.Head),
             static_cast<int32_t>(a.Sector)};
}

// Bytes 1-3 (or 5-7) of an entry for one address.
void EncodeAddress(int32_t cyl, int32_t head, int32_t sector, uint8_t* out) {
  // An address that does not fit the three bytes is stored as the fixed filler FE FF FF; the LBA
  // fields then carry the real place.
  if (cyl >= kChsCylinderLimit || sector > 63) {
    out[0] = 0xFE;
    out[1] = 0xFF;
    out[2] = 0xFF;
    return;
  }
  out[0] = static_cast<uint8_t>(head);
  // The sector takes the low six bits and cylinder bits 8 and 9 the top two. Cylinder 300 (0x12C)
  // with sector 5 gives 0x45, and the next byte holds 0x2C.
  out[1] = static_cast<uint8_t>((sector & 0x3F) | ((cyl & 0x300) >> 2));
  out[2] = static_cast<uint8_t>(cyl);
}

}  // namespace

// Raw keeps the entry as read, since the row loses detail: a boot indicator other than 0x80 just
// reads as inactive. An all-zero entry gets 4294967295 as its last sector, but its stored cylinder
// 0 is below the limit, so the LBA is not used.
PartitionRow DecodeEntry(const EntryBytes& raw, uint16_t heads, uint16_t sectorsPerTrack) {
  const PartitionEntry e = PartitionEntry::FromBytes(raw);
  PartitionRow row;
  row.Raw = raw;
  row.Active = e.BootIndicator == 0x80;
  const Chs start =
      DecodeAddress(e.StartHead, e.StartSectorCyl, e.StartCylLow, e.StartLba, heads, sectorsPerTrack);
  // The last sector wraps modulo 2^32, as the stored fields would on the disk.
  const uint32_t last = e.StartLba + e.SectorCount - 1u;
  const Chs end = DecodeAddress(e.EndHead, e.EndSectorCyl, e.EndCylLow, last, heads, sectorsPerTrack);
  row.StartCyl = start.cyl;
  row.StartHead = start.head;
  row.StartSector = start.sector;
  row.EndCyl = end.cyl;
  row.EndHead = end.head;
  row.EndSector = end.sector;
  row.PartType = e.PartType;
  return row;
}

// The type is cut to its low 8 bits and the sector numbers to their low 32, so callers must pass
// values in range. The boot byte is written as 0x80 or 0x00 only.
EntryBytes EncodeRow(const PartitionRow& row, int64_t firstSector, int64_t sectorCount) {
  EntryBytes b{};
  b[0] = row.Active ? 0x80 : 0x00;
  EncodeAddress(row.StartCyl, row.StartHead, row.StartSector, &b[1]);
  b[4] = static_cast<uint8_t>(row.PartType);
  EncodeAddress(row.EndCyl, row.EndHead, row.EndSector, &b[5]);
  PutLe32(&b[8], static_cast<uint32_t>(firstSector));
  PutLe32(&b[12], static_cast<uint32_t>(sectorCount));
  return b;
}

// Longer content is accepted and the bytes past kImageSize are ignored; shorter content gives
// nullopt.
std::optional<MbrImage> MbrImage::FromFileBytes(std::span<const uint8_t> content) {
  if (content.size() < kImageSize) return std::nullopt;
  MbrImage image;
  std::copy_n(content.begin(), kImageSize, image.bytes_.begin());
  return image;
}

MbrImage MbrImage::FromParts(const DiskGeometry& geometry, std::span<const uint8_t, kSectorSize> sector) {
  MbrImage image;
  image.SetGeometry(geometry);
  std::copy(sector.begin(), sector.end(), image.bytes_.begin() + kHeaderSize);
  return image;
}

DiskGeometry MbrImage::Geometry() const {
  return DecodeGeometry(std::span<const uint8_t, kHeaderSize>(bytes_.data(), kHeaderSize));
}

void MbrImage::SetGeometry(const DiskGeometry& g) {
  const auto h = EncodeGeometry(g);
  std::copy(h.begin(), h.end(), bytes_.begin());
}

// Counted from the start of the image, thus past the geometry header, unlike TableEntryOffset,
// which counts within the sector.
std::size_t MbrImage::EntryOffset(int number) const { return kHeaderSize + TableEntryOffset(number); }

EntryBytes MbrImage::Entry(int number) const { return SectorEntry(Sector(), number); }

void MbrImage::SetEntry(int number, const EntryBytes& entry) {
  std::copy(entry.begin(), entry.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(EntryOffset(number)));
}

}  // namespace mbr
