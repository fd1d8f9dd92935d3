#include "editor/partitiontypes.h"

#include "controls/numtext.h"
#include "support/texthelpers.h"

const std::vector<std::string>& PartitionTypeItems() {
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
