// The items of the partition-type box and how a type number is found among them.
// No Qt here: the window fills its combo box from these texts (translated) and
// asks which item stands for the type of the row it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 27 English items in the order of their codes, each beginning with "$",
// two hex digits and a blank: the 16 of the design and the types of today's
// disks ($8E Linux LVM, $EE GPT protective, $EF EFI system, $FD Linux RAID,
// ...). The last one, "$FF - unknown", doubles as the place for a type that
// the list does not hold.
const std::vector<std::string>& PartitionTypeItems();

// The number at the front of a type text, up to the first blank ("$0B - FAT 32"
// gives 11, "28" gives 28); leading blanks and tabs are skipped. On a text whose
// first word is not a number, failed is set and fallback is returned.
int64_t LeadingTypeNumber(const std::string& text, bool& failed, int64_t fallback);

// Index of the first item whose leading number equals type, or -1. An item whose
// first word is not a number counts as type 0.
int FindTypeItem(const std::vector<std::string>& items, int64_t type);

// The text of the last item for an unlisted type: "$", the two hex digits of its
// low 8 bits and the (translated) suffix " - unknown". A blank always follows the
// number, so that the item reads back as its type even where a translation of the
// suffix drops its leading blank.
std::string UnlistedTypeItem(int64_t type, const std::string& unknownSuffix);

// The item that a typed hex code names: "8e", "8E", "$8e" or "0x8e" (exactly
// two hex digits) gives the index of the item of type 0x8E; -1 for any other
// text or a code the list does not hold (the last item is found by the type
// it holds at the moment).
int ItemOfTypedCode(const std::vector<std::string>& items, const std::string& typed);
