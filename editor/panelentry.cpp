/*
 * Starts from the decoded CHS values and replaces them with the LBA fields only where the two
 * disagree and the geometry allows conversion.
 */
#include "editor/panelentry.h"

#include <algorithm>

PanelEntry PanelEntryOf(const mbr::EntryBytes& raw, const mbr::PartitionRow& row, const PanelGeometry& g) {
  PanelEntry shown;
  shown.Extent = ChsExtent{{row.StartCyl, row.StartHead, row.StartSector}, {row.EndCyl, row.EndHead, row.EndSector}};
  shown.Sectors = ChsToSectors(shown.Extent, g);
  if (std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b == 0; })) {
    shown.Source = PanelSource::Empty;
    return shown;
  }
  const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(raw);
  const SectorExtent lba{e.StartLba, e.SectorCount};
  if (e.SectorCount == 0 || shown.Sectors == lba) return shown;
  const auto fromLba = SectorsToChs(lba.StartSect, lba.SectCount, g);
  if (!fromLba) return shown;  // no heads or sectors per track: nothing to convert with
  // Bytes 0 and 4, boot flag and type, may be set even without CHS addresses.
  const bool zeroChs = raw[1] == 0 && raw[2] == 0 && raw[3] == 0 && raw[5] == 0 && raw[6] == 0 && raw[7] == 0;
  shown.Source = zeroChs ? PanelSource::ZeroChs : PanelSource::OtherGeometry;
  shown.Extent = *fromLba;
  // Not recomputed from Extent, whose end may have been moved to the last cylinder.
  shown.Sectors = lba;
  return shown;
}
