// What an emulated PC BIOS reports for a disk of a given size: the answers
// of services 0x48 and 0x08 under LBA-assisted translation. Both backends
// (the disk table and the test disk) answer with these, so a test disk of
// N sectors looks to the tools exactly like an image of N sectors.
#pragma once

#include <cstdint>
#include <optional>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"

namespace dos {

// Heads and sectors per track forced by a disk's settings (heads=, sectors=).
struct ForcedGeometry {
  std::optional<uint16_t> Heads;            // 1 to 255
  std::optional<uint16_t> SectorsPerTrack;  // 1 to 63
};

// The logical (CHS) geometry: 63 sectors per track; heads stepped 16/32/64/128/255
// by q = N / 63 and r = q / 1024; cylinders min(1024, max(2, q / heads)).
// Disks over 16,450,560 sectors get 1024 x 255 x 63. Forced values replace the
// derived ones, with cylinders min(1024, max(2, N / (heads x sectors))).
// BytesPerSector is always 512.
mbr::DiskGeometry LogicalGeometryForSize(uint64_t sectors, const ForcedGeometry& forced = {});

// Service 0x48: N sectors of 512 bytes; physical 16 heads, 63 sectors and
// min(16383, max(2, N / 1008)) cylinders.
ExtendedDriveParameters ExtendedParametersForSize(uint64_t sectors);

// Service 0x08 withholds the last cylinder, as hard-disk BIOSes do: the highest
// cylinder number reported is cylinders - 2 and the highest head heads - 1.
LegacyDriveParameters LegacyParametersFor(const mbr::DiskGeometry& logical);

// The sector that services 0x02/0x03 reach on a disk of `sectors` sectors with
// this logical geometry, or nullopt outside it: only 10 cylinder bits reach the
// BIOS in CH and CL; sector 0, a sector above the track, a head at or above the
// heads, or an address past the end fails.
std::optional<uint64_t> ChsRegistersToLba(const mbr::DiskGeometry& logical, uint64_t sectors, uint16_t c,
                                          uint8_t h, uint8_t s);

}  // namespace dos
