// Arbitrary bytes as a chain file, and as a disk whose chain of EBRs is walked.
// A chain file that decodes encodes back to the same bytes; its logical
// partitions and every walk stay within their limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mbr/ebrchain.h"
#include "mbr/ebrchainfile.h"
#include "testkit/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto chain = mbr::DecodeChainFile(bytes)) {
    CHECK(mbr::EncodeChainFile(*chain) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const auto logical = mbr::LogicalPartitions(*chain);
    CHECK(logical.size() <= chain->Records.size());
    for (std::size_t i = 0; i < logical.size(); ++i) CHECK(logical[i].Number == static_cast<int>(5 + i));
  }
  // The same bytes as a small disk: sector n is bytes [512 n, 512 n + 512), the rest unreadable.
  const uint64_t sectors = size / mbr::kSectorSize;
  if (sectors == 0) return 0;
  uint64_t reads = 0;
  const auto read = [&](uint64_t lba, mbr::SectorBytes& s) {
    ++reads;
    if (lba >= sectors) return false;
    std::copy_n(data + lba * mbr::kSectorSize, mbr::kSectorSize, s.begin());
    return true;
  };
  const uint64_t extendedStart = data[0] % sectors;
  const mbr::WalkedChain walked = mbr::WalkEbrChain(read, extendedStart, sectors - extendedStart);
  CHECK(walked.Links.size() <= mbr::kMaxChainLinks);
  CHECK(reads <= sectors + 1);  // every EBR read once: a loop ends the walk
  for (const mbr::ChainLink& link : walked.Links) CHECK(link.Table >= extendedStart && link.Table < sectors);
  return 0;
}
