// Whether a disk holds a GUID partition table that can still be had: a GPT
// header with its signature and its header CRC at LBA 1 (the primary copy)
// or in the disk's last sector (the backup). With one good copy the GPT is
// what the disk's partitions are, and a recovered DOS table restored over its
// protective MBR would hide it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "bios/biosdisk.h"

namespace dos {

enum class GptCopies { None, Primary, Backup, Both };

// A GPT header that names `lba` as its own place: "EFI PART", a header size
// of 92 to 512 bytes and the CRC-32 over it (its CRC field zero) as recorded.
bool IsGptHeader(std::span<const uint8_t, kSectorBytes> sector, uint64_t lba);

// The copies found through `read` on a disk of `sectors` sectors.
GptCopies GptCopiesOnDisk(const std::function<bool(uint64_t lba, SectorBuffer& sector)>& read, uint64_t sectors);

}  // namespace dos
