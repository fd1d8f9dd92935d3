#include "editor/partitiontypes.h"

#include "controls/numtext.h"
#include "support/texthelpers.h"

const std::vector<std::string>& PartitionTypeItems() {
  // In the order of their codes; the 16 items of the design first, as they
  // were, with "$FF - unknown" last.
  static const std::vector<std::string> items = {
      "$00 - Empty",
      "$01 - FAT12 (<15MB)",
      "$04 - FAT16 (<32MB)",
      "$05 - ext. DOS (<2GB)",
      "$06 - FAT 16 (<2GB)",
      "$07 - NTFS",
      "$0B - FAT 32 (<2TB)",
      "$0C - FAT 32 (<2TB,LBA)",
      "$0E - FAT 16 (<2GB,LBA)",
      "$0F - ext. DOS (<2GB,LBA)",
      "$16 - hidden FAT 16",
      "$17 - hidden NTFS",
      "$1B - hidden FAT 32",
      "$82 - Linux swap",
      "$83 - Linux ext2",
      // The types of today's disks, with the names that Linux tools
      // (sfdisk -T, fdisk) give them.
      "$8E - Linux LVM",
      "$A5 - FreeBSD",
      "$A6 - OpenBSD",
      "$A9 - NetBSD",
      "$DA - Non-FS data",
      "$E8 - LUKS",
      "$EE - GPT protective",
      "$EF - EFI system",
      "$FB - VMware VMFS",
      "$FC - VMware VMKCORE",
      "$FD - Linux RAID",
      "$FF - unknown",
  };
  return items;
}

int64_t LeadingTypeNumber(const std::string& text, bool& failed, int64_t fallback) {
  std::string rest = text;
  return ReadInt64Token(rest, ' ', failed, fallback);
}

int FindTypeItem(const std::vector<std::string>& items, int64_t type) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool failed = false;
    if (LeadingTypeNumber(items[i], failed, 0) == type) return static_cast<int>(i);
  }
  return -1;
}

std::string UnlistedTypeItem(int64_t type, const std::string& unknownSuffix) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "$" + string.
  std::string item(1, '$');
  item.append(HexByteText(static_cast<uint8_t>(type)));
  if (unknownSuffix.empty() || unknownSuffix.front() != ' ') item.push_back(' ');
  item.append(unknownSuffix);
  return item;
}

int ItemOfTypedCode(const std::vector<std::string>& items, const std::string& typed) {
  std::string code = typed;
  if (code.starts_with("$")) code.erase(0, 1);
  else if (code.starts_with("0x") || code.starts_with("0X")) code.erase(0, 2);
  if (code.size() != 2) return -1;
  int type = 0;
  for (char c : code) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    type = type * 16 + digit;
  }
  return FindTypeItem(items, type);
}
