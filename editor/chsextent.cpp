#include "editor/chsextent.h"

#include <algorithm>

namespace {

// Cylinders from here on cannot be written in the 10 CHS cylinder bits.
constexpr int64_t kFirstCylinderBeyondChs = 1024;
constexpr int64_t kLastChsCylinder = 1023;

}  // namespace

SectorExtent ChsToSectors(const ChsExtent& x, const PanelGeometry& g) {
  if (x.Start.Sector == 0) return SectorExtent{0, 0};
  // Fields of 32 bits on a header of 65535 heads and sectors reach beyond 64
  // bits: the sums are taken modulo 2^64 (unsigned, so never undefined), which
  // gives the same values wherever they fit.
  const auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  const uint64_t h = u(g.Heads);
  const uint64_t s = u(g.SectorsPerTrack);
  SectorExtent r;
  r.StartSect = static_cast<int64_t>((u(x.Start.Cyl) * h + u(x.Start.Head)) * s + u(x.Start.Sector) - 1);
  int64_t e = x.End.Cyl;
  if (e == kLastChsCylinder && g.Cylinders > kLastChsCylinder) e = g.Cylinders - 1;
  r.SectCount = static_cast<int64_t>(((u(e) - u(x.Start.Cyl)) * h + (u(x.End.Head) - u(x.Start.Head))) * s +
                                     (u(x.End.Sector) - u(x.Start.Sector)) + 1);
  return r;
}

std::optional<ChsExtent> SectorsToChs(int64_t startSect, int64_t sectCount, const PanelGeometry& g) {
  if (g.Heads <= 0 || g.SectorsPerTrack <= 0) return std::nullopt;
  const auto h = static_cast<uint64_t>(g.Heads);
  const auto s = static_cast<uint64_t>(g.SectorsPerTrack);
  ChsExtent r;
  // sector = (n mod S) + 1, head = (n div S) mod H, cylinder = (n div S) div H
  const uint64_t n = static_cast<uint32_t>(startSect);
  r.Start.Sector = static_cast<int64_t>(n % s + 1);
  r.Start.Head = static_cast<int64_t>((n / s) % h);
  r.Start.Cyl = static_cast<int64_t>((n / s) / h);  // the start cylinder is never limited
  const uint64_t m = static_cast<uint32_t>(static_cast<uint32_t>(startSect) + static_cast<uint32_t>(sectCount) - 1u);
  r.End.Sector = static_cast<int64_t>(m % s + 1);
  r.End.Head = static_cast<int64_t>((m / s) % h);
  const auto c = static_cast<int64_t>((m / s) / h);
  r.End.Cyl = (c >= kFirstCylinderBeyondChs && g.Cylinders > 0) ? g.Cylinders - 1 : c;
  return r;
}

std::optional<int64_t> ShortenedSectorCount(int64_t startSect, int64_t sectCount, const PanelGeometry& g) {
  if (g.Cylinders <= 0) return std::nullopt;
  const auto x = SectorsToChs(startSect, sectCount, g);
  if (!x) return std::nullopt;
  const uint64_t m = static_cast<uint32_t>(static_cast<uint32_t>(startSect) + static_cast<uint32_t>(sectCount) - 1u);
  const auto c = static_cast<int64_t>(m / static_cast<uint64_t>(g.SectorsPerTrack) / static_cast<uint64_t>(g.Heads));
  if (c < kFirstCylinderBeyondChs || c <= g.Cylinders - 1) return std::nullopt;
  const int64_t taken = ChsToSectors(*x, g).SectCount;
  if (taken >= static_cast<int64_t>(static_cast<uint32_t>(sectCount))) return std::nullopt;
  return taken;
}

uint16_t ToHeaderWord(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 0xFFFF)); }
