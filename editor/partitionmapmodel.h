// What the partition map of the main window draws, without Qt: the entries of
// a table as extents on the disk, the sectors that two of them share, where
// the geometry ends, and which block a click at a pixel selects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mbr/ebrchain.h"
#include "mbr/gpt.h"
#include "mbr/mbrimage.h"

struct MapBlock {
  int Number = 0;      // entry 1 to 4; 5, 6, ... for a logical partition
  uint64_t First = 0;  // first and last sector
  uint64_t Last = 0;
  uint8_t Type = 0;
  // A GPT partition's type name (or its type GUID), shown instead of an MBR
  // type's; empty for the entries of an MBR.
  std::string Label;
};

struct MapSpan {
  uint64_t First = 0;
  uint64_t Last = 0;
  bool Inside = false;  // free room inside the extended entry (drawn below its band)
  bool operator==(const MapSpan&) const = default;
};

struct PartitionMapModel {
  uint64_t Sectors = 1;   // the bar runs from sector 0 to Sectors - 1
  uint64_t DiskEnd = 0;   // C x H x S of the geometry; 0 when the header has none
  bool PastDiskEnd = false;  // an entry reaches past the geometry's last (part) cylinder
  uint32_t SectorBytes = 512;  // what sizes are reckoned in (SectorBytesOf)
  std::vector<MapBlock> Blocks;   // the entries that take up sectors, in entry order
  // The logical partitions of a chain file beside the image, in chain order,
  // drawn inside the extended entry (read-only: never selected, never saved).
  std::vector<MapBlock> Logical;
  std::vector<MapSpan> Overlaps;  // sectors of two or more entries (or logical partitions), ascending
  // Unallocated space of more than 1 MiB between the entries and after the
  // last one up to the geometry's end, ascending (the gap before the first
  // partition that alignment leaves, 1 MiB or one track, is not shown).
  // The extended entry's free room and the space after it are spans of
  // their own.
  std::vector<MapSpan> Free;
};

// The bar spans the geometry's cylinders, or further where entries reach on.
// With logical partitions, the extended entry's room that none of them takes
// is unallocated space as well (Inside); a logical partition and its own extended
// entry do not count as sharing sectors.
PartitionMapModel MapOfTable(const std::array<mbr::EntryBytes, mbr::kEntryCount>& entries,
                             const mbr::DiskGeometry& geometry,
                             const std::vector<mbr::LogicalPartition>& logical = {});

// The partitions of a GUID partition table (numbered as in its array) on a
// disk of `diskSectors` sectors of `sectorSize` bytes: the blocks labelled by
// type name, the free space of more than 1 MiB between them and after the
// last one, and the sectors two of them share.
PartitionMapModel MapOfGpt(const std::vector<mbr::GptPartition>& partitions, uint64_t diskSectors,
                           uint32_t sectorSize);

// Pixel columns [Left, Right) of a block on a bar `width` pixels wide. A block
// is at least kMinBlockPixels wide, so that a small entry can still be seen
// and clicked.
struct PixelSpan {
  int Left = 0;
  int Right = 0;
  bool operator==(const PixelSpan&) const = default;
};
inline constexpr int kMinBlockPixels = 4;
int PixelOf(uint64_t sector, uint64_t sectors, int width);
PixelSpan BlockPixels(const MapBlock& block, uint64_t sectors, int width);

// The block before or after entry `current` in the order of the bar (by
// first sector, then number), for the arrow keys; `step` -1 or +1. With no
// current block the first (or last) one; the same one at either end. 0 when
// the map has no blocks.
int NeighbourBlock(const PartitionMapModel& model, int current, int step);

// The entry that a click at pixel x selects, 0 for free space. Where blocks
// overlap, the next one after `current` is taken, so that clicking again
// reaches each of them.
int BlockAt(const PartitionMapModel& model, int width, int x, int current);

// A size in MiB below 1 GiB, in GiB below 1 TiB, else in TiB, with as many
// decimals as show it (two below 1, one below 10, none from 10 on), for
// sectors of bytesPerSector bytes.
struct SizeText {
  double Value = 0;
  int Decimals = 0;
  const char* Unit = "MiB";
};
SizeText SizeOf(uint64_t sectors, uint32_t bytesPerSector = 512);

// The sector size that sizes are reckoned in: the header's BytesPerSector
// where it is a sector size of a disk (512, 1024, 2048 or 4096), else 512.
uint32_t SectorBytesOf(const mbr::DiskGeometry& geometry);

// The English item of the type box for a type ("$07 - NTFS"), nullopt for an
// unlisted type; and the name in an item, the text after its "$XX - ".
std::optional<std::string> TypeItemOf(uint8_t type);
std::string TypeNameOfItem(const std::string& item);
