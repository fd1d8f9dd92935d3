// Arbitrary bytes read as an MBR image file: every entry is decoded under the
// file's own geometry and under edge geometries (0 heads or sectors included),
// and encoded again. Nothing may fault, and what encoding keeps must survive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "mbr/mbrimage.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void DecodeUnder(const mbr::EntryBytes& raw, uint16_t heads, uint16_t sectors) {
  const mbr::PartitionRow row = mbr::DecodeEntry(raw, heads, sectors);
  Check(row.Raw == raw);
  Check(row.Active == (raw[0] == 0x80));
  Check(row.PartType == raw[4]);
  const auto e = mbr::PartitionEntry::FromBytes(raw);
  const mbr::EntryBytes again = mbr::EncodeRow(row, e.StartLba, e.SectorCount);
  Check((again[0] == 0x80) == row.Active);
  Check(again[4] == raw[4]);
  Check(std::equal(raw.begin() + 8, raw.end(), again.begin() + 8));
  // An address that CHS holds (cylinder below 1023) comes back byte for byte.
  if (mbr::ChsCylinder(raw[2], raw[3]) < mbr::kChsCylinderLimit)
    Check(std::equal(raw.begin() + 1, raw.begin() + 4, again.begin() + 1));
  if (mbr::ChsCylinder(raw[6], raw[7]) < mbr::kChsCylinderLimit)
    Check(std::equal(raw.begin() + 5, raw.begin() + 8, again.begin() + 5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto image = mbr::MbrImage::FromFileBytes(std::span<const uint8_t>(data, size));
  if (size < mbr::kImageSize) {
    Check(!image.has_value());
    return 0;
  }
  Check(image.has_value());
  Check(std::equal(image->Bytes().begin(), image->Bytes().end(), data));
  const mbr::DiskGeometry g = image->Geometry();
  Check(mbr::EncodeGeometry(g) == mbr::EncodeGeometry(mbr::DecodeGeometry(std::span<const uint8_t, 8>(data, 8))));

  static constexpr uint16_t kHeads[] = {0, 1, 2, 16, 255, 256, 65535};
  static constexpr uint16_t kSectors[] = {0, 1, 17, 63, 64, 65535};
  for (int n = 1; n <= mbr::kEntryCount; ++n) {
    const mbr::EntryBytes raw = image->Entry(n);
    DecodeUnder(raw, g.Heads, g.SectorsPerTrack);
    for (const uint16_t h : kHeads)
      for (const uint16_t s : kSectors) DecodeUnder(raw, h, s);
  }
  return 0;
}
