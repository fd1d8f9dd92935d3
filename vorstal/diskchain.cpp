/*
 * Reads and writes single sectors by LBA and gathers the EBR chain behind an MBR's extended entry.
 * With the extensions the 64-bit address goes to the disk as it is; without them WritableAddress
 * decides for the reach check, reads and writes alike whether CHS can address the sector.
 * ReadDiskChain passes ReadSectorAt to the chain walk as its reader, so a sector out of reach is a
 * failed read, not another sector's data. ChainStopText words the result of that walk.
 */
#include "vorstal/diskchain.h"

#include <string>

#include "mbr/mbrimage.h"

namespace dos {

SectorReach ReachOf(const DriveGeometry& drive, uint64_t lba) {
  // Without the extensions the services go through CHS, whose cylinder bits
  // above 9 are lost: beyond cylinder 1023 they would reach another sector.
  if (!drive.Extensions && !WritableAddress(drive, lba)) return SectorReach::BeyondCylinder1023;
  // A sector count of 0 turns this check off. LBAs start at 0: of 2048 sectors, 2047 is still
  // reachable and 2048 is not.
  if (drive.DiskSectors != 0 && lba >= drive.DiskSectors) return SectorReach::PastLastSector;
  return SectorReach::Reachable;
}

bool ReadSectorAt(BiosDisk& disk, const DriveGeometry& drive, uint64_t lba, SectorBuffer& buffer) {
  if (!drive.Extensions && !WritableAddress(drive, lba)) return false;
  return ReadSector(disk, drive, lba, buffer);
}

std::optional<DiskChain> ReadDiskChain(BiosDisk& disk, const DriveGeometry& drive, const SectorBuffer& mbrSector) {
  const std::optional<int> extended = mbr::ExtendedEntryNumber(mbrSector);
  if (!extended) return std::nullopt;
  const mbr::PartitionEntry entry = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(mbrSector, *extended));
  const auto read = [&](uint64_t lba, mbr::SectorBytes& sector) { return ReadSectorAt(disk, drive, lba, sector); };
  DiskChain chain{mbr::WalkEbrChain(read, entry.StartLba, entry.SectorCount), {}};
  chain.File.DiskSignature = mbr::DiskSignatureOf(mbrSector);
  chain.File.ExtendedStart = entry.StartLba;
  // Copied, not moved: ChainStopText still looks at the walk's own links.
  chain.File.Records = chain.Walk.Links;
  // An empty extended partition holds no EBR at its start; what is there is
  // kept all the same, so that a restore empties the partition again.
  if (chain.Walk.Links.empty() && chain.Walk.Stop == mbr::ChainStop::NoSignature) {
    mbr::ChainLink first{entry.StartLba, {}};
    // If this read fails the records stay empty, and the chain is returned all the same.
    if (ReadSectorAt(disk, drive, first.Table, first.Sector)) chain.File.Records.push_back(first);
  }
  return chain;
}

std::optional<ChsAddress> WritableAddress(const DriveGeometry& drive, uint64_t lba) {
  // Must come before the cast below: LBA 4294967296 would be cut to 0, the MBR itself.
  if (lba > UINT32_MAX) return std::nullopt;
  const std::optional<ChsAddress> chs = LbaToChs(drive.Geometry, static_cast<uint32_t>(lba));
  if (!chs || chs->Cylinder > static_cast<uint32_t>(mbr::kChsCylinderLimit) || chs->Head > 255 || chs->Sector > 63)
    return std::nullopt;
  return chs;
}

bool WriteSectorAt(BiosDisk& disk, const DriveGeometry& drive, uint64_t lba, const SectorBuffer& buffer,
                   SectorFlush flush) {
  if (drive.Extensions)
    return flush == SectorFlush::Deferred ? disk.WriteSectorLbaDeferred(drive.Drive, lba, buffer)
                                          : disk.WriteSectorLba(drive.Drive, lba, buffer);
  const std::optional<ChsAddress> chs = WritableAddress(drive, lba);
  // Without an address no service is called. The casts lose nothing, as WritableAddress has
  // already bounded all three values.
  return chs && disk.WriteSectorChs(drive.Drive, static_cast<uint16_t>(chs->Cylinder), static_cast<uint8_t>(chs->Head),
                                    static_cast<uint8_t>(chs->Sector), buffer);
}

std::optional<std::string> ChainStopText(const mbr::WalkedChain& chain) {
  const std::string at = "the chain of logical partitions stops at sector " + std::to_string(chain.StopAt) + ": ";
  switch (chain.Stop) {
    case mbr::ChainStop::End:
      return std::nullopt;
    case mbr::ChainStop::ReadFailed:
      return at + "it cannot be read";
    case mbr::ChainStop::NoSignature:
      // An extended partition whose first sector holds no EBR is empty.
      if (chain.Links.empty()) return std::nullopt;
      return at + "it holds no EBR";
    case mbr::ChainStop::Loop:
      return at + "the link leads back to an EBR already read";
    case mbr::ChainStop::TooLong:
      return at + "more than " + std::to_string(mbr::kMaxChainLinks) + " EBRs";
    case mbr::ChainStop::LeavesExtended:
      return at + "it lies outside the extended partition";
  }
  return std::nullopt;
}

}  // namespace dos
