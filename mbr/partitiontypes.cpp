/*
 * Looks up the display name of a partition type byte in a fixed table.
 */
#include "mbr/partitiontypes.h"

namespace mbr {

namespace {

// The name points to a string literal, so a pointer handed out stays valid for the whole run and
// is not to be freed.
struct TypeName {
  uint8_t type;
  const char* name;
};

// In order of their code.
constexpr TypeName kNames[] = {
    {0x00, "Empty"},
    {0x01, "FAT12"},
    {0x04, "FAT16 <32M"},
    {0x05, "Extended"},
    {0x06, "FAT16"},
    {0x07, "HPFS/NTFS/exFAT"},
    {0x0B, "W95 FAT32"},
    {0x0C, "W95 FAT32 (LBA)"},
    {0x0E, "W95 FAT16 (LBA)"},
    {0x0F, "W95 Ext'd (LBA)"},
    {0x11, "Hidden FAT12"},
    {0x14, "Hidden FAT16 <32M"},
    {0x16, "Hidden FAT16"},
    {0x17, "Hidden HPFS/NTFS"},
    {0x1B, "Hidden W95 FAT32"},
    {0x1C, "Hidden W95 FAT32 (LBA)"},
    {0x1E, "Hidden W95 FAT16 (LBA)"},
    {0x27, "Hidden NTFS WinRE"},
    {0x42, "SFS"},
    {0x82, "Linux swap / Solaris"},
    {0x83, "Linux"},
    {0x85, "Linux extended"},
    {0x86, "NTFS volume set"},
    {0x87, "NTFS volume set"},
    {0x8E, "Linux LVM"},
    {0xA5, "FreeBSD"},
    {0xA6, "OpenBSD"},
    {0xA8, "Darwin UFS"},
    {0xA9, "NetBSD"},
    {0xAF, "HFS / HFS+"},
    {0xDA, "Non-FS data"},
    {0xE8, "LUKS"},
    {0xEE, "GPT"},
    {0xEF, "EFI (FAT-12/16/32)"},
    {0xFB, "VMware VMFS"},
    {0xFC, "VMware VMKCORE"},
    {0xFD, "Linux raid autodetect"},
};

}  // namespace

// Only an exact code matches; the hidden bit is not cleared first, so 0x1B has its own row while
// 0x15 yields nullptr. Type 0x00 does have a name, so nullptr does not mean an empty entry.
const char* PartitionTypeName(uint8_t type) {
  for (const TypeName& t : kNames)
    if (t.type == type) return t.name;
  return nullptr;
}

}  // namespace mbr
