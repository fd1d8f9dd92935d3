/*
 * Judges whether a chain file fits an image and a drive, and picks the EBRs to write from it.
 * ChainRefusal checks the place of every record, and LinkChain then follows the links through
 * those records without looking at the drive. ChainRefusal must therefore pass before the result
 * of LinkChain is written. ClassifyPresent tells what a sector about to be replaced holds.
 */
#include "vorstal/chainplan.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "mbr/imagefingerprint.h"
#include "mbr/partitiontypes.h"
#include "vorstal/diskchain.h"

namespace dos {

namespace {

// Pads to eight digits, so 0x1A2B becomes "00001A2B" and two signatures in one message line up.
std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

std::optional<std::string> ReachRefusal(const DriveGeometry& drive, uint64_t lba) {
  switch (ReachOf(drive, lba)) {
    case SectorReach::Reachable:
      return std::nullopt;
    case SectorReach::PastLastSector:
      return "lies past the disk's last sector (" + std::to_string(drive.DiskSectors - 1) + ")";
    case SectorReach::BeyondCylinder1023:
      return "lies beyond cylinder 1023, which the BIOS cannot reach without extensions";
  }
  return std::nullopt;
}

std::optional<std::string> ChainRefusal(const mbr::ChainFile& chain, std::span<const uint8_t, mbr::kSectorSize> image,
                                        const DriveGeometry& drive) {
  const bool undo = chain.Kind == mbr::ChainKind::UndoSectors;
  const std::optional<int> extended = mbr::ExtendedEntryNumber(image);
  // An undo file goes on without an extended partition, so `extended` may be dereferenced only
  // where `undo` is false.
  if (!undo && !extended) return "the saved MBR has no extended partition";
  if (mbr::DiskSignatureOf(image) != chain.DiskSignature)
    return "it belongs to another disk (disk signature " + Hex32(chain.DiskSignature) + ", the saved MBR's is " +
           Hex32(mbr::DiskSignatureOf(image)) + ")";
  // The sectors of an undo file go back where they were, whatever the table says.
  uint64_t first = 1, end = UINT64_MAX;
  if (!undo) {
    if (!mbr::ChainBelongsTo(chain, image))
      return "its chain starts at sector " + std::to_string(chain.ExtendedStart) +
             ", the extended partition of the saved MBR elsewhere";
    const mbr::PartitionEntry entry = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(image, *extended));
    // `first` has 64 bits, so the sum below does not wrap at 32. A start of 2048 with 1000 sectors
    // gives an end of 3048, and 3047 is the last sector allowed.
    first = entry.StartLba;
    end = first + entry.SectorCount;
    if (first == 0) return "the extended partition of the saved MBR starts at sector 0";
    // A file without records passes here and in the loop below; LinkChain then gives an empty
    // result for it.
    if (!chain.Records.empty() && chain.Records.front().Table != first)
      return "its first EBR is not at the start of the extended partition";
  }
  std::unordered_set<uint64_t> seen;
  for (const mbr::ChainLink& record : chain.Records) {
    const std::string at = (undo ? "its sector " : "its EBR at sector ") + std::to_string(record.Table);
    // Must come before the range test, which would also refuse sector 0 but blame an extended
    // partition that does not matter for an undo file.
    if (undo && record.Table == 0) return at + " is the MBR, which the image holds";
    if (record.Table < first || record.Table >= end)
      return at + " lies outside the extended partition (sectors " + std::to_string(first) + " to " +
             std::to_string(end - 1) + ")";
    // Two records for one sector could hold different bytes, and the order of writing would decide
    // which of them stays.
    if (!seen.insert(record.Table).second) return at + " is listed twice";
    if (const std::optional<std::string> reach = ReachRefusal(drive, record.Table)) return at + " " + *reach;
  }
  return std::nullopt;
}

PresentContent ClassifyPresent(const SectorBuffer& sector) {
  if (AllZero(sector)) return PresentContent::Zeros;
  const std::span<const uint8_t> bytes(sector);
  // The third and fourth entries are checked as one run of two entries, bytes 478 to 509. The
  // first two are not looked at, so a signed sector with an empty table is an Ebr, while one with
  // boot code before the table is Data.
  const bool ebr = mbr::HasBootSignature(sector) && AllZero(bytes.first(mbr::kTableOffset)) &&
                   AllZero(bytes.subspan(mbr::TableEntryOffset(3), 2 * mbr::kEntrySize));
  return ebr ? PresentContent::Ebr : PresentContent::Data;
}

std::optional<std::string> FingerprintRefusal(const mbr::ChainFile& chain, std::span<const uint8_t> imageBytes) {
  // A file without a fingerprint passes, so only the disk signature and the chain's place tie it
  // to the image.
  if (!chain.Fingerprint || *chain.Fingerprint == mbr::FingerprintOf(imageBytes)) return std::nullopt;
  return "it was written with another image file (its fingerprint is not that of the saved MBR)";
}

LinkedChain LinkChain(const mbr::ChainFile& chain, std::span<const uint8_t, mbr::kSectorSize> image) {
  LinkedChain linked;
  const std::optional<int> extended = mbr::ExtendedEntryNumber(image);
  if (!extended || chain.Records.empty()) return linked;
  const mbr::PartitionEntry entry = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(image, *extended));
  // The pointers lead into `chain`, which outlives the map. emplace keeps the first record of a
  // sector listed twice.
  std::unordered_map<uint64_t, const mbr::SectorBytes*> records;
  for (const mbr::ChainLink& record : chain.Records) records.emplace(record.Table, &record.Sector);
  // The walk reads from the file and never from the disk. A sector without a record counts as a
  // failed read, which is why ReadFailed below speaks of a missing record.
  const auto read = [&](uint64_t lba, mbr::SectorBytes& sector) {
    const auto found = records.find(lba);
    if (found == records.end()) return false;
    sector = *found->second;
    return true;
  };
  const mbr::WalkedChain walk = mbr::WalkEbrChain(read, entry.StartLba, entry.SectorCount);
  const std::string at = "its chain stops at sector " + std::to_string(walk.StopAt) + ": ";
  switch (walk.Stop) {
    case mbr::ChainStop::End:
      break;
    case mbr::ChainStop::ReadFailed:
      linked.Stop = at + "the file holds no record of it";
      break;
    case mbr::ChainStop::NoSignature:
      // No signature in the very first record means an empty extended partition, which is allowed;
      // after at least one EBR it means a broken chain.
      if (!walk.Links.empty()) linked.Stop = at + "its record holds no EBR";
      break;
    case mbr::ChainStop::Loop:
      linked.Stop = at + "the link leads back to an EBR already read";
      break;
    case mbr::ChainStop::TooLong:
      linked.Stop = at + "more than " + std::to_string(mbr::kMaxChainLinks) + " EBRs";
      break;
    case mbr::ChainStop::LeavesExtended:
      linked.Stop = at + "it lies outside the extended partition";
      break;
  }
  // Written stays empty after a stop, so the part of the chain walked so far is not offered for
  // writing.
  if (linked.Stop) return linked;
  linked.Written = walk.Links;
  linked.Logical = walk.Logical.size();
  // An empty extended partition: its first sector, which holds no EBR.
  if (linked.Written.empty()) linked.Written.push_back({entry.StartLba, *records.at(entry.StartLba)});
  std::unordered_set<uint64_t> written;
  for (const mbr::ChainLink& link : linked.Written) written.insert(link.Table);
  // With records at 2048, 4096 and 8192 and a link from 2048 straight to 8192, Written holds 2048
  // and 8192, and 4096 is reported as unlinked.
  for (const mbr::ChainLink& record : chain.Records)
    if (!written.count(record.Table)) linked.Unlinked.push_back(record.Table);
  return linked;
}

std::string LogicalPartitionCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " logical partition" : " logical partitions");
}

}  // namespace dos
