// Arithmetic of the partition edit panel: the two forms of a partition's extent
// (start and end address in cylinder/head/sector form, first sector and number of
// sectors) converted into each other through the geometry shown in the window.
// No Qt here; the window reads its fields into these values and back.
#pragma once

#include <cstdint>
#include <optional>

struct ChsAddress {
  int64_t Cyl = 0;
  int64_t Head = 0;
  int64_t Sector = 0;  // 1-based; 0 marks an empty entry

  bool operator==(const ChsAddress&) const = default;
};

struct ChsExtent {
  ChsAddress Start;
  ChsAddress End;

  bool operator==(const ChsExtent&) const = default;
};

// The geometry of the loaded image as the panel uses it.
struct PanelGeometry {
  int64_t Cylinders = 0;
  int64_t Heads = 0;
  int64_t SectorsPerTrack = 0;
};

struct SectorExtent {
  int64_t StartSect = 0;
  int64_t SectCount = 0;

  bool operator==(const SectorExtent&) const = default;
};

// First sector and count from the two addresses (64-bit signed arithmetic):
//   start = (c × H + h) × S + s − 1
//   count = ((e − c) × H + (eh − h)) × S + (es − s) + 1
// An end cylinder of exactly 1023 on a disk of more than 1023 cylinders stands for
// its last cylinder. A start sector of 0 marks an empty entry: start and count 0.
// A geometry with 0 heads or sectors only makes the products 0; nothing divides.
SectorExtent ChsToSectors(const ChsExtent& extent, const PanelGeometry& geometry);

// The two addresses from a first sector and a count, both taken as unsigned 32-bit
// sector numbers; the last sector is start + count − 1 modulo 2^32. An end cylinder
// of 1024 or more becomes the disk's last cylinder (C − 1); on a header without a
// cylinder count (C = 0) it stays as computed, which encodes as FE FF FF.
// Without heads or sectors per track there is no CHS address at all: nullopt.
std::optional<ChsExtent> SectorsToChs(int64_t startSect, int64_t sectCount, const PanelGeometry& geometry);

// The count that "Update table" will take after the two numbers went through
// SectorsToChs, when that is less than sectCount: the end ran past the disk's
// last cylinder (C − 1) and beyond cylinder 1023, and was cut to C − 1.
// nullopt when nothing was shortened.
std::optional<int64_t> ShortenedSectorCount(int64_t startSect, int64_t sectCount, const PanelGeometry& geometry);

// A value of the disk-characteristics dialog as a 16-bit header word: the fields
// are not range checked, so a negative value becomes 0 and one above 65535 becomes
// 65535, the nearest value that the word holds.
uint16_t ToHeaderWord(int64_t value);
