// What the main window shows of one decoded partition row: the cells of its table
// row and its line of hex bytes. No Qt here.
#pragma once

#include <array>
#include <string>

#include "mbr/mbrimage.h"

constexpr int kTableColumns = 9;

// Cells 0 to 8 of table row k: "  k", "A" or empty, the six addresses in decimal,
// "$" and the two hex digits of the type's low 8 bits.
std::array<std::string, kTableColumns> TableRowCells(int k, const mbr::PartitionRow& row);

// The label (the translated "Partition %u:" already formatted) followed by a blank
// and two upper-case hex digits for each of the 16 stored bytes.
std::string HexLineText(const std::string& label, const mbr::EntryBytes& raw);
