// Partition-table sectors for the scanner's tests: a table of up to four
// entries with the signature, and the links of a long chain of logical partitions.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"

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

// A sparse image whose extended partition (from sector 63) holds a chain of
// `links` logical partitions of 63 sectors, each one sector behind its EBR. With
// `loop` it holds three tables instead, the last linking back to the second.
// Gives back the system's reason on failure, else an empty text.
inline std::string WriteChainImage(const std::string& path, int links, bool loop) {
  constexpr uint32_t kExtStart = 63;
  const uint32_t sectors = kExtStart + static_cast<uint32_t>(loop ? 3 : links) * 64 + 2048;
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  bool ok = ::ftruncate(fd, static_cast<off_t>(sectors) * dos::kSectorBytes) == 0;
  auto put = [&](uint64_t lba, const dos::SectorBuffer& s) {
    ok = ok && ::pwrite(fd, s.data(), s.size(), static_cast<off_t>(lba * dos::kSectorBytes)) ==
                   static_cast<ssize_t>(s.size());
  };
  dos::SectorBuffer mbrSector = TableSector({{0x05, kExtStart, sectors - kExtStart}});
  mbrSector[0] = 0xFA;  // boot code, so that the MBR is no EBR
  put(0, mbrSector);
  if (loop) {
    // 63 links to 163, 163 to 263, and 263 back to 163 (links count from 63)
    put(63, TableSector({{0x83, 1, 63}, {0x05, 100, 100}}));
    put(163, TableSector({{0x83, 1, 63}, {0x05, 200, 100}}));
    put(263, TableSector({{0x83, 1, 63}, {0x05, 100, 100}}));
  } else {
    for (const ChainLink& link : LogicalChain(kExtStart, links, 1, 63)) put(link.lba, link.sector);
  }
  const std::string error = ok ? std::string() : std::strerror(errno);
  if (::close(fd) != 0 && ok) return std::strerror(errno);
  return error;
}

}  // namespace scantest
