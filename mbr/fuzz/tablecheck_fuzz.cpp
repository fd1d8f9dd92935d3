// Arbitrary bytes as an MBR image file, optionally followed by a disk size of
// 8 bytes and a byte whose lowest bit says the geometry is the image's header
// (else the BIOS's): the table check must not fault, and its findings must
// hold together (entries 1 to 4 in order, every placeholder filled, at most
// one note on CHS bytes of 255 x 63, naming the geometry it was given).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "mbr/tablecheck.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto image = mbr::MbrImage::FromFileBytes(std::span<const uint8_t>(data, size));
  if (!image) return 0;
  std::optional<uint64_t> sectors;
  if (size >= mbr::kImageSize + 8) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | data[mbr::kImageSize + static_cast<std::size_t>(i)];
    sectors = v;
  }
  const bool header = size > mbr::kImageSize + 8 && (data[mbr::kImageSize + 8] & 1) != 0;
  const auto source = header ? mbr::GeometrySource::ImageHeader : mbr::GeometrySource::Bios;
  const auto findings = mbr::CheckTable(image->Sector(), mbr::DiskFacts{image->Geometry(), sectors, source});
  int linuxNotes = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const mbr::Finding& f = findings[i];
    if (i > 0) Check(findings[i - 1].Level <= f.Level);
    Check(std::is_sorted(f.Entries.begin(), f.Entries.end()));
    for (int k : f.Entries) Check(k >= 1 && k <= mbr::kEntryCount);
    Check(mbr::FindingText(f).find('%') == std::string::npos);
    using K = mbr::FindingKind;
    if (f.Kind == K::ChsLinuxGeometry || f.Kind == K::ChsLinuxGeometryEntries || f.Kind == K::ChsLinuxHeader ||
        f.Kind == K::ChsLinuxHeaderEntries) {
      ++linuxNotes;
      const bool several = f.Kind == K::ChsLinuxGeometryEntries || f.Kind == K::ChsLinuxHeaderEntries;
      Check(several == (f.Entries.size() > 1) && !f.Entries.empty());
      Check((f.Kind == K::ChsLinuxHeader || f.Kind == K::ChsLinuxHeaderEntries) == header);
    }
  }
  Check(linuxNotes <= 1);
  return 0;
}
