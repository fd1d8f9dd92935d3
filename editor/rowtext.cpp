#include "editor/rowtext.h"

#include "controls/numtext.h"

// Texts are appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
// literal + std::string in optimised builds.
std::array<std::string, kTableColumns> TableRowCells(int k, const mbr::PartitionRow& row) {
  std::string label("  ");
  label.append(std::to_string(k));
  std::string type(1, '$');
  type.append(HexByteText(static_cast<uint8_t>(row.PartType)));
  return {label,
          row.Active ? "A" : "",
          std::to_string(row.StartCyl),
          std::to_string(row.StartHead),
          std::to_string(row.StartSector),
          std::to_string(row.EndCyl),
          std::to_string(row.EndHead),
          std::to_string(row.EndSector),
          type};
}

std::string HexLineText(const std::string& label, const mbr::EntryBytes& raw) {
  std::string line = label;
  for (uint8_t b : raw) {
    line.push_back(' ');
    line.append(HexByteText(b));
  }
  return line;
}
