// Disk images for the boot tests: a sparse raw image file of a given size
// with chosen sectors written into it, and the sectors that go there.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "mbr/mbrimage.h"

namespace boottest {

using Sector = std::array<uint8_t, mbr::kSectorSize>;

// Creates (or replaces) a raw image of `sectorCount` sectors; everything not
// in `sectors` (keyed by LBA) reads as zero and takes no room on disk.
// Throws std::runtime_error with the file's name and the reason on failure.
void WriteDiskImage(const std::string& path, uint64_t sectorCount, const std::map<uint64_t, Sector>& sectors);

// The first `size` bytes of a file, exactly; throws when it is shorter or unreadable.
std::string ReadFileBytes(const std::string& path, std::size_t size);

// One partition of a test table: where it is, and the entry's boot flag.
struct TestPartition {
  uint8_t bootFlag = 0;
  uint8_t type = 0x0C;
  uint32_t firstSector = 0;
  uint32_t sectorCount = 0;
};

// The table entry of `part` on a disk of `heads` and `sectorsPerTrack`, as
// orvane encodes it: addresses from cylinder 1023 on become FE FF FF.
mbr::EntryBytes EncodePartition(const TestPartition& part, int heads, int sectorsPerTrack);

}  // namespace boottest
