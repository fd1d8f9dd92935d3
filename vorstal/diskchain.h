// The sectors beyond sector 0 on the BIOS disk as vorstal reads and writes
// them: the walk of the chain behind the MBR's extended entry, and the one
// sector read and write by LBA that a restore needs (services 0x42 and 0x43
// with the extensions; without them 0x02 and 0x03, only below cylinder 1024).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "mbr/ebrchain.h"
#include "mbr/ebrchainfile.h"

namespace dos {

// The chain behind the MBR's first extended entry: the walk, and the chain
// file of what it read (for that MBR's disk signature and extended start;
// for an empty extended partition the sector at its start, which holds no EBR).
struct DiskChain {
  mbr::WalkedChain Walk;
  mbr::ChainFile File;
};
// nullopt when the sector has no extended entry.
std::optional<DiskChain> ReadDiskChain(BiosDisk& disk, const DriveGeometry& drive, const SectorBuffer& mbrSector);

// Whether this BIOS reaches a sector, and if not the reason.
enum class SectorReach {
  Reachable,
  PastLastSector,      // at or past the disk's sector count
  BeyondCylinder1023,  // without the extensions, where CHS cannot address it
};
SectorReach ReachOf(const DriveGeometry& drive, uint64_t lba);

// A sector by its 64-bit address; false without the extensions beyond cylinder 1023.
bool ReadSectorAt(BiosDisk& disk, const DriveGeometry& drive, uint64_t lba, SectorBuffer& buffer);

// The CHS address through which service 0x03 writes `lba`: nullopt when the
// cylinder would need more than 10 bits (the BIOS would write another sector)
// or the geometry has 0 heads or sectors.
std::optional<ChsAddress> WritableAddress(const DriveGeometry& drive, uint64_t lba);

// Whether a write is on the device when it returns, or may wait in the
// disk's cache for BiosDisk::Flush (a restore's EBRs, flushed once).
enum class SectorFlush { Each, Deferred };

// Writes one sector by its address: with the extensions by service 0x43,
// else through its CHS address (which flushes each); false where
// WritableAddress has none or the BIOS fails.
bool WriteSectorAt(BiosDisk& disk, const DriveGeometry& drive, uint64_t lba, const SectorBuffer& buffer,
                   SectorFlush flush = SectorFlush::Each);

// The line of a walk that ended before the last EBR's own end ("the chain
// stops at sector 1234: it cannot be read"); nullopt for a whole chain.
std::optional<std::string> ChainStopText(const mbr::WalkedChain& chain);

}  // namespace dos
