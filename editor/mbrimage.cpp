/*
 * Converts between the raw bytes of a disk image and its decoded geometry and partition rows.
 * MbrImage keeps one buffer, the geometry header followed by the sector, and reads or changes
 * parts of it in place. An entry taken from it goes through DecodeEntry to become a row, and
 * EncodeRow packs an edited row into bytes for SetEntry. Addresses too large for the CHS bytes are
 * worked out from the sector numbers on reading and replaced by a fixed marker on writing.
 */
#include "mbrimage.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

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
  // The values are assigned by position, so the member order of DiskGeometry must match the
  // offsets in EncodeGeometry.
  return DiskGeometry{GetLe16(&h[0]), GetLe16(&h[2]), GetLe16(&h[4]), GetLe16(&h[6])};
}

// The offsets must stay in step with ToBytes. The bytes that mix sector and cylinder bits are
// copied whole; DecodeAddress takes them apart.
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

bool IsNoActiveType(int64_t type) { return type == 0x05 || type == 0x0C || type == 0x0F; }

namespace {

struct Chs {
  int32_t cyl, head, sector;
};

// The address of an LBA: sector = (n mod S) + 1, head = (n div S) mod H,
// cylinder = (n div S) div H, on unsigned 32-bit values. On a geometry of one
// or two sectors per cylinder the cylinder can pass the signed 32-bit field;
// it is held at the field's maximum, so that it stays beyond CHS (a wrapped,
// negative cylinder would be written back as a real address).
Chs FromLba(uint32_t n, uint16_t heads, uint16_t sectors) {
  // With 255 heads and 63 sectors, n = 1000000 gives track 15873 and so cylinder 62, head 63,
  // sector 2. Both divisors must be nonzero, which DecodeAddress checks before calling.
  const uint32_t cyl = std::min<uint32_t>((n / sectors) / heads, INT32_MAX);
  return Chs{static_cast<int32_t>(cyl), static_cast<int32_t>((n / sectors) % heads),
             static_cast<int32_t>(n % sectors + 1)};
}

Chs DecodeAddress(uint8_t head, uint8_t sectorCyl, uint8_t cylLow, uint32_t lba, uint16_t heads,
                  uint16_t sectors) {
  const int32_t cyl = ChsCylinder(sectorCyl, cylLow);
  // The stored address stands if its cylinder is below the limit, and also if the geometry has no
  // heads or sectors, since FromLba would then divide by zero.
  if (cyl < kChsCylinderLimit || heads == 0 || sectors == 0) {
    return Chs{cyl, head, sectorCyl & 0x3F};
  }
  return FromLba(lba, heads, sectors);
}

// Bytes 1-3 (or 5-7) of an entry for one address.
void EncodeAddress(int32_t cyl, int32_t head, int32_t sector, uint8_t* out) {
  // Six bits hold the sector, so one above 63 gets the marker just as a cylinder at the limit
  // does.
  if (cyl >= kChsCylinderLimit || sector > 63) {
    out[0] = 0xFE;
    out[1] = 0xFF;
    out[2] = 0xFF;
    return;
  }
  out[0] = static_cast<uint8_t>(head);
  // Bits 8 and 9 of the cylinder move to bits 6 and 7, above the sector. Cylinder 700 (0x2BC) with
  // sector 5 gives 0x85 here and 0xBC in the next byte.
  out[1] = static_cast<uint8_t>((sector & 0x3F) | ((cyl & 0x300) >> 2));
  out[2] = static_cast<uint8_t>(cyl);
}

}  // namespace

PartitionRow DecodeEntry(const EntryBytes& raw, uint16_t heads, uint16_t sectorsPerTrack) {
  const PartitionEntry e = PartitionEntry::FromBytes(raw);
  PartitionRow row;
  row.Raw = raw;
  // Any other boot byte counts as inactive, and EncodeRow writes it as 0x00; the original byte
  // stays in Raw.
  row.Active = e.BootIndicator == 0x80;
  const Chs start =
      DecodeAddress(e.StartHead, e.StartSectorCyl, e.StartCylLow, e.StartLba, heads, sectorsPerTrack);
  // The last sector wraps modulo 2^32, as the stored fields would on the disk.
  const uint32_t last = e.StartLba + e.SectorCount - 1u;
  // Start 63 with count 100 ends at sector 162. A count of 0 gives the sector before the start.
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

// The sector numbers come from the caller and are stored modulo 2^32; they are not compared with
// the row's CHS values. Raw is not consulted, so the entry is built from the decoded fields alone.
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

std::optional<MbrImage> MbrImage::FromFileBytes(std::span<const uint8_t> content) {
  // Content that is too short is refused; bytes beyond the image size are accepted and ignored.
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

std::size_t MbrImage::EntryOffset(int number) const {
  // Entries are numbered from 1, so entry 3 lies two entry sizes into the table. Entry and
  // SetEntry both rely on this check to stay inside the buffer.
  if (number < 1 || number > kEntryCount) throw std::out_of_range("partition entry number");
  return kHeaderSize + kTableOffset + static_cast<std::size_t>(number - 1) * kEntrySize;
}

EntryBytes MbrImage::Entry(int number) const {
  EntryBytes e{};
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(EntryOffset(number)), kEntrySize, e.begin());
  return e;
}

void MbrImage::SetEntry(int number, const EntryBytes& entry) {
  std::copy(entry.begin(), entry.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(EntryOffset(number)));
}

}  // namespace mbr
