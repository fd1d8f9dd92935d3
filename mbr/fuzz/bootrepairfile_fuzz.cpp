// Arbitrary bytes as a boot repair file: one that decodes encodes back to the
// same bytes, and its records stay within their limits.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mbr/bootrepairfile.h"
#include "testkit/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto file = mbr::DecodeBootRepairFile(bytes);
  if (!file) return 0;
  CHECK(mbr::EncodeBootRepairFile(*file) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
  CHECK(file->Records.size() <= mbr::kMaxBootRepairs);
  for (const mbr::BootRepair& r : file->Records) CHECK(*mbr::RepairedVolumeName(r.Kind) != '?');
  return 0;
}
