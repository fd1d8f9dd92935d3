// Which numbers the edit panel shows for an entry. The design decodes the CHS
// bytes and "Update table" computes the sectors from them; on an entry whose
// CHS bytes were written for another geometry (sfdisk writes them for 255
// heads and 63 sectors, while the BIOS of a disk under 8 GiB reports 16 or 32
// heads) or are zero (an entry addressed by LBA only), that would shrink or
// empty the partition. Such an entry is shown from its LBA fields instead, so
// that an update without an edit keeps its first sector and count exactly.
// No Qt here.
#pragma once

#include "editor/chsextent.h"
#include "mbr/mbrimage.h"

enum class PanelSource {
  Chs,      // the CHS bytes agree with the LBA fields: shown as decoded
  OtherGeometry,  // the CHS bytes give other sectors than the LBA fields
  ZeroChs,  // the six CHS bytes are zero, the LBA fields are not
  Empty,    // all 16 bytes zero: shown and written back as zeros
};

struct PanelEntry {
  PanelSource Source = PanelSource::Chs;
  ChsExtent Extent;      // what the six address fields show
  SectorExtent Sectors;  // the first sector and the count shown
};

// raw: the entry's 16 bytes; row: as the Part decodes them under the heads and
// sectors of geometry. An entry without a sector count, or a geometry without
// heads or sectors per track, is shown as decoded. Where the LBA fields are
// shown, the address fields are computed from them as the number dialogs do
// (SectorsToChs: an end beyond cylinder 1023 is the disk's last cylinder).
PanelEntry PanelEntryOf(const mbr::EntryBytes& raw, const mbr::PartitionRow& row, const PanelGeometry& geometry);
