/*
 * Derives from a sector count the geometry an emulated disk reports, packs it into service 0x08
 * registers and turns CHS registers back into a sector address. The functions keep no state;
 * reporting and addressing agree only if the caller passes the same logical geometry to both.
 */
#include "bios/emulatedgeometry.h"

#include <algorithm>

namespace dos {

namespace {

constexpr uint64_t kTranslatedLimit = 16450560;  // 1024 x 255 x 63

// The ceiling is what ten cylinder bits can number.
uint16_t ClampCylinders(uint64_t c) {
  return static_cast<uint16_t>(std::min<uint64_t>(1024, std::max<uint64_t>(2, c)));
}

}  // namespace

mbr::DiskGeometry LogicalGeometryForSize(uint64_t n, const ForcedGeometry& forced) {
  mbr::DiskGeometry g;
  g.BytesPerSector = 512;
  if (forced.Heads || forced.SectorsPerTrack) {
    // Called without forced values, so the recursion ends after one level.
    const mbr::DiskGeometry derived = LogicalGeometryForSize(n);
    g.Heads = forced.Heads.value_or(derived.Heads);
    g.SectorsPerTrack = forced.SectorsPerTrack.value_or(derived.SectorsPerTrack);
    g.Cylinders = ClampCylinders(n / (uint64_t{g.Heads} * g.SectorsPerTrack));
    return g;
  }
  g.SectorsPerTrack = 63;
  if (n > kTranslatedLimit) {
    g.Cylinders = 1024;
    g.Heads = 255;
    return g;
  }
  const uint64_t q = n / 63;
  const uint64_t r = q / 1024;
  // For 4,194,304 sectors q is 66576 and r is 65, which gives 128 heads and 520 cylinders.
  g.Heads = r <= 16 ? 16 : r <= 32 ? 32 : r <= 64 ? 64 : r <= 128 ? 128 : 255;
  g.Cylinders = ClampCylinders(q / g.Heads);
  return g;
}

ExtendedDriveParameters ExtendedParametersForSize(uint64_t n) {
  ExtendedDriveParameters p;
  p.Cylinders = static_cast<uint32_t>(std::min<uint64_t>(16383, std::max<uint64_t>(2, n / 1008)));
  p.Heads = 16;
  p.SectorsPerTrack = 63;
  p.TotalSectors = n;
  p.BytesPerSector = 512;
  return p;
}

LegacyDriveParameters LegacyParametersFor(const mbr::DiskGeometry& g) {
  // With 1024 cylinders and 63 sectors this is 1022 (0x3FE), so CH is 0xFE and CL 0xFF.
  const unsigned highestCyl = g.Cylinders >= 2 ? g.Cylinders - 2u : 0u;
  LegacyDriveParameters p;
  p.CH = static_cast<uint8_t>(highestCyl & 0xFF);
  p.CL = static_cast<uint8_t>((g.SectorsPerTrack & 0x3F) | ((highestCyl >> 2) & 0xC0));
  p.DH = static_cast<uint8_t>(g.Heads - 1);
  return p;
}

std::optional<uint64_t> ChsRegistersToLba(const mbr::DiskGeometry& logical, uint64_t sectors, uint16_t c,
                                          uint8_t h, uint8_t s) {
  // Cylinder 1024 therefore arrives as 0.
  const uint64_t cyl = c & 0x3FF;
  if (s == 0 || s > logical.SectorsPerTrack || h >= logical.Heads) return std::nullopt;
  // LBA = (c x heads + h) x sectors + (s - 1)
  const uint64_t lba = (cyl * logical.Heads + h) * logical.SectorsPerTrack + s - 1;
  if (lba >= sectors) return std::nullopt;
  return lba;
}

}  // namespace dos
