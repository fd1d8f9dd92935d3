// What partition type bytes mean, written once for every program: which types
// are extended partitions, what the DOS scan takes a type for, which types are
// booted through the active flag, the protective type of a GPT disk, the hidden bit, and the
// names a Linux user knows them by.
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

// FAT32 with LBA addresses: a data partition that may not carry the active flag.
inline constexpr uint8_t kFat32LbaType = 0x0C;

// What the DOS scan takes a partition of this type for (its hidden bit is
// the caller's to clear): FAT, a link to the next table, NTFS, Linux (data or
// swap), or anything else.
enum class TypeKind { Fat, Extended, Ntfs, Linux, Other };
constexpr TypeKind KindOfType(uint8_t type) {
  switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x0B: case kFat32LbaType: case 0x0E: return TypeKind::Fat;
    case 0x05: case 0x0F: return TypeKind::Extended;
    case 0x07: return TypeKind::Ntfs;
    case 0x82: case 0x83: return TypeKind::Linux;
    default: return TypeKind::Other;
  }
}

// 0x05 and 0x0F, the only links between tables that the DOS scan follows.
constexpr bool IsDosLinkType(uint8_t type) { return KindOfType(type) == TypeKind::Extended; }

// The types of DOS and Windows, whose boot programs are found through the
// active flag (FAT and NTFS). Linux and GPT disks are started by a loader in
// the MBR itself.
constexpr bool IsBootableType(uint8_t type) {
  return KindOfType(type) == TypeKind::Fat || KindOfType(type) == TypeKind::Ntfs;
}

// The type with its hidden bit cleared (0x1B is taken as 0x0B).
inline uint8_t WithoutHiddenBit(uint8_t type) { return static_cast<uint8_t>(type & ~kHiddenBit); }

// The name Linux partitioning tools give a type ("Linux", "W95 FAT32 (LBA)"),
// or nullptr for a type without a common name.
const char* PartitionTypeName(uint8_t type);

}  // namespace mbr
