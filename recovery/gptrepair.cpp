/*
 * Picks the one intact copy, mirrors it into the other's place and checks the result before
 * anything is filled in. Sector 0 is settled next, because the file's fingerprint is taken over
 * the image built from it. Nothing is read or written here; the caller gets both copies, the
 * sector and a line of text.
 */
#include "recovery/gptrepair.h"

#include <algorithm>

#include "mbr/imagefingerprint.h"
#include "mbr/partitiontypes.h"
#include "recovery/recoveredsectors.h"

namespace dos {

namespace {

SectorBuffer ProtectiveMbr(const SectorBuffer& present, uint64_t diskSectors, const mbr::DiskGeometry& geometry) {
  RecoveryPlan plan;
  PlannedPartition entry;
  entry.Start = 1;
  // Clamped before the narrowing cast: a disk of 2^32 + 1 sectors gives 4294967295, where the cast
  // alone would give 0.
  entry.Sectors = static_cast<uint32_t>(std::min<uint64_t>(diskSectors - 1, UINT32_MAX));
  entry.Type = mbr::kProtectiveType;
  // RecoveredMbr skips a partition whose Entry is 0.
  entry.Entry = 1;
  plan.Partitions.push_back(entry);
  return RecoveredMbr(plan, geometry, std::span<const uint8_t, mbr::kTableOffset>(present.data(), mbr::kTableOffset));
}

}  // namespace

std::optional<GptRepair> PlanGptRepair(const mbr::GptReading& gpt, uint64_t diskSectors,
                                       const SectorBuffer& presentMbr, const mbr::DiskGeometry& geometry) {
  const bool primary = gpt.Primary && gpt.PrimaryProblem == mbr::GptProblem::None;
  const bool backup = gpt.Backup && gpt.BackupProblem == mbr::GptProblem::None;
  // Equal flags mean both copies are intact or neither is, so past this line exactly one is.
  if (primary == backup || diskSectors < 3) return std::nullopt;
  GptRepair repair;
  const mbr::GptCopy& intact = primary ? *gpt.Primary : *gpt.Backup;
  const mbr::GptCopy moved = mbr::MirroredGptCopy(intact, mbr::kSectorSize);
  if (mbr::CheckGptCopy(moved, diskSectors, mbr::kSectorSize) != mbr::GptProblem::None) return std::nullopt;
  repair.From = primary ? GptRepair::Used::Primary : GptRepair::Used::Backup;
  repair.FromLba = intact.HeaderLba;
  repair.Damage = primary ? gpt.BackupProblem : gpt.PrimaryProblem;
  repair.Mbr = mbr::HasProtectiveEntry(presentMbr) ? presentMbr : ProtectiveMbr(presentMbr, diskSectors, geometry);
  repair.File.SectorSize = mbr::kSectorSize;
  repair.File.DiskSectors = diskSectors;
  // Uses the same geometry and sector 0 as the image beside it; changing repair.Mbr after this
  // would leave the fingerprint stale.
  repair.File.Fingerprint = mbr::FingerprintOf(mbr::MbrImage::FromParts(geometry, repair.Mbr).Bytes());
  repair.File.Primary = primary ? intact : moved;
  repair.File.Backup = primary ? moved : intact;
  const char* used = primary ? "primary" : "backup";
  const char* other = primary ? "backup" : "primary";
  repair.Line = std::string("GUID partition table rebuilt from its ") + used + " copy at sector " +
                std::to_string(intact.HeaderLba) + " (the " + other + " copy: " + mbr::GptProblemText(repair.Damage) +
                ")";
  return repair;
}

}  // namespace dos
