#include "rowtext.h"

#include "numtext.h"

std::array<std::string, kTableColumns> TableRowCells(int k, const mbr::PartitionRow& row) {
  return {"  " + std::to_string(k),
          row.Active ? "A" : "",
          std::to_string(row.StartCyl),
          std::to_string(row.StartHead),
          std::to_string(row.StartSector),
          std::to_string(row.EndCyl),
          std::to_string(row.EndHead),
          std::to_string(row.EndSector),
          "$" + HexByteText(static_cast<uint8_t>(row.PartType))};
}

std::string HexLineText(const std::string& label, const mbr::EntryBytes& raw) {
  std::string line = label;
  for (uint8_t b : raw) line += " " + HexByteText(b);
  return line;
}
