// Arbitrary bytes as an MBR image file, optionally followed by a disk size of
// 8 bytes: the table check must not fault, and its findings must hold
// together (entries 1 to 4 in order, every placeholder filled).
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
  const auto findings = mbr::CheckTable(image->Sector(), mbr::DiskFacts{image->Geometry(), sectors});
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const mbr::Finding& f = findings[i];
    if (i > 0) Check(findings[i - 1].Level <= f.Level);
    Check(std::is_sorted(f.Entries.begin(), f.Entries.end()));
    for (int k : f.Entries) Check(k >= 1 && k <= mbr::kEntryCount);
    Check(mbr::FindingText(f).find('%') == std::string::npos);
  }
  return 0;
}
