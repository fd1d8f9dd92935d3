// What partition type bytes mean, written once for every program: which types
// are extended partitions, the protective type of a GPT disk, the hidden bit,
// and the names a Linux user knows them by.
#pragma once

#include <cstdint>

namespace mbr {

// The entry that guards a GUID partition table: one entry over the whole disk.
inline constexpr uint8_t kProtectiveType = 0xEE;
// DOS hides a FAT or NTFS partition from itself by setting this bit of its type.
inline constexpr uint8_t kHiddenBit = 0x10;

// 0x05 (CHS), 0x0F (LBA) and Linux's 0x85: an extended partition, whose first
// sector starts the chain of logical partitions.
inline bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// 0x05 and 0x0F, the only links between tables that the DOS scan follows.
inline bool IsDosLinkType(uint8_t type) { return type == 0x05 || type == 0x0F; }

// The type with its hidden bit cleared (0x1B is taken as 0x0B).
inline uint8_t WithoutHiddenBit(uint8_t type) { return static_cast<uint8_t>(type & ~kHiddenBit); }

// The name Linux partitioning tools give a type ("Linux", "W95 FAT32 (LBA)"),
// or nullptr for a type without a common name.
const char* PartitionTypeName(uint8_t type);

}  // namespace mbr
