// Partition-table sectors for the scanner's tests: a table of up to four
// entries with the signature, and the links of a long chain of logical partitions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "biosdisk.h"
#include "mbrimage.h"

namespace scantest {

struct Slot {
  uint8_t type = 0;
  uint32_t start = 0;  // StartLba as stored
  uint32_t count = 0;
  uint8_t boot = 0;
};

// A sector holding a partition table (boot code all zero, as in an EBR) and
// the 0x55 0xAA signature. The CHS bytes are left 0: the walk never reads them.
inline dos::SectorBuffer TableSector(std::initializer_list<Slot> slots) {
  dos::SectorBuffer s{};
  std::size_t at = mbr::kTableOffset;
  for (const Slot& slot : slots) {
    s[at] = slot.boot;
    s[at + 4] = slot.type;
    mbr::PutLe32(&s[at + 8], slot.start);
    mbr::PutLe32(&s[at + 12], slot.count);
    at += mbr::kEntrySize;
  }
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// One EBR of a chain inside an extended partition that starts at `extStart`:
// each logical partition of `size` sectors lies one track (`gap` sectors) behind
// its EBR, and the next EBR follows the partition.
struct ChainLink {
  uint64_t lba;
  dos::SectorBuffer sector;
};

inline std::vector<ChainLink> LogicalChain(uint32_t extStart, int links, uint32_t gap, uint32_t size) {
  std::vector<ChainLink> chain;
  chain.reserve(static_cast<std::size_t>(links));
  const uint32_t step = gap + size;
  for (int i = 0; i < links; ++i) {
    const uint32_t here = extStart + static_cast<uint32_t>(i) * step;
    if (i + 1 < links) {
      // the link counts from the start of the extended partition
      chain.push_back({here, TableSector({{0x83, gap, size}, {0x05, here + step - extStart, step}})});
    } else {
      chain.push_back({here, TableSector({{0x83, gap, size}})});
    }
  }
  return chain;
}

}  // namespace scantest
