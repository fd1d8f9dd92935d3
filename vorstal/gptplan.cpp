/*
 * Turns a parsed GPT file into an ordered list of sector writes, or into the text of a refusal,
 * without touching a disk. CopiesToWrite is the common base: the sectors to read beforehand, the
 * reading to show and the writes themselves all derive from it, so the three agree. A caller first
 * gets the LBAs from GptRestoreLbas, reads those sectors into the target's Present map, and then
 * calls PlanGptRestore, which refuses when one of them is missing there.
 */
#include "vorstal/gptplan.h"

#include <algorithm>
#include <set>

namespace dos {

namespace {

// Judged against the disk size recorded in the file, not against the target's.
bool Intact(const std::optional<mbr::GptCopy>& copy, const mbr::GptFile& file) {
  return copy && mbr::CheckGptCopy(*copy, file.DiskSectors, file.SectorSize) == mbr::GptProblem::None;
}

// The two copies to write: those the file holds intact, a missing or damaged
// one rebuilt from the other; nothing when neither is intact.
std::vector<mbr::GptCopy> CopiesToWrite(const mbr::GptFile& file) {
  const bool primary = Intact(file.Primary, file);
  const bool backup = Intact(file.Backup, file);
  if (primary && backup) return {*file.Primary, *file.Backup};
  if (!primary && !backup) return {};
  const mbr::GptCopy& intact = primary ? *file.Primary : *file.Backup;
  const mbr::GptCopy mirrored = mbr::MirroredGptCopy(intact, file.SectorSize);
  // The rebuilt copy must pass the same check as a held one. If it fails, the good copy is dropped
  // too, so the result has either no elements or exactly two, primary first; callers index it on
  // that basis.
  if (mbr::CheckGptCopy(mirrored, file.DiskSectors, file.SectorSize) != mbr::GptProblem::None) return {};
  return primary ? std::vector{intact, mirrored} : std::vector{mirrored, intact};
}

// (lba, bytes) of one copy: its array's sectors, then its header.
std::vector<std::pair<uint64_t, SectorBuffer>> SectorsOf(const mbr::GptCopy& copy) {
  std::vector<std::pair<uint64_t, SectorBuffer>> sectors;
  // With 512-byte sectors, an array of 16384 bytes gives 32 buffers, at EntriesLba to EntriesLba +
  // 31. Each pass copies a full sector, so the array's length must be a multiple of kSectorBytes.
  for (std::size_t i = 0; i * kSectorBytes < copy.Entries.size(); ++i) {
    SectorBuffer s;
    std::copy_n(copy.Entries.begin() + static_cast<std::ptrdiff_t>(i * kSectorBytes), kSectorBytes, s.begin());
    sectors.emplace_back(copy.EntriesLba + i, s);
  }
  SectorBuffer h;
  std::copy_n(copy.Header.begin(), kSectorBytes, h.begin());
  sectors.emplace_back(copy.HeaderLba, h);
  return sectors;
}

// A header of the target's GPT that can be believed: its CRC is right.
bool SoundHeader(mbr::GptProblem problem) {
  // Every other problem value, None included, leaves the header's disk GUID usable, even if the
  // copy as a whole is not intact.
  return problem != mbr::GptProblem::NoSignature && problem != mbr::GptProblem::Revision &&
         problem != mbr::GptProblem::HeaderSize && problem != mbr::GptProblem::HeaderCrc;
}

}  // namespace

std::vector<uint64_t> GptRestoreLbas(const mbr::GptFile& file) {
  std::vector<uint64_t> lbas;
  // SectorsOf slices by kSectorBytes, so LBAs for another sector size would be wrong;
  // PlanGptRestore refuses the same case.
  if (file.SectorSize != kSectorBytes) return lbas;
  for (const mbr::GptCopy& copy : CopiesToWrite(file))
    for (const auto& [lba, bytes] : SectorsOf(copy)) lbas.push_back(lba);
  return lbas;
}

std::optional<mbr::GptReading> GptAsRestored(const mbr::GptFile& file) {
  const std::vector<mbr::GptCopy> copies = CopiesToWrite(file);
  if (copies.empty()) return std::nullopt;
  mbr::GptReading reading;
  reading.Primary = copies[0];
  reading.Backup = copies[1];
  reading.PrimaryProblem = mbr::CheckGptCopy(copies[0], file.DiskSectors, file.SectorSize);
  reading.BackupProblem = mbr::CheckGptCopy(copies[1], file.DiskSectors, file.SectorSize);
  return reading;
}

GptRestorePlan PlanGptRestore(const mbr::GptFile& file, const mbr::ImageFingerprint& image, const GptTarget& target) {
  GptRestorePlan plan;
  // Clearing the writes matters for the last loop, which can refuse after some were already added.
  const auto refuse = [&plan](std::string reason) {
    plan.Writes.clear();
    plan.Refusal = std::move(reason);
    return plan;
  };
  if (file.Fingerprint != image) return refuse("it was not saved with this image");
  if (file.SectorSize != target.SectorSize || file.SectorSize != kSectorBytes)
    return refuse("saved from a disk with sectors of another size");
  if (file.DiskSectors != target.DiskSectors) return refuse("saved from a disk of another size");
  const std::vector<mbr::GptCopy> copies = CopiesToWrite(file);
  if (copies.empty()) return refuse("it holds no intact copy of the GUID partition table");
  std::vector<std::pair<uint64_t, SectorBuffer>> sectors;
  for (const mbr::GptCopy& copy : copies) {
    auto own = SectorsOf(copy);
    sectors.insert(sectors.end(), own.begin(), own.end());
  }
  // A primary array at sectors 2 to 33 and a backup array starting at 33 collide: the second
  // insert of 33 fails. Sector 0 is refused as well, because the image supplies it.
  std::set<uint64_t> seen;
  for (const auto& [lba, bytes] : sectors)
    if (lba == 0 || !seen.insert(lba).second) return refuse("its two copies of the GUID partition table overlap");

  const mbr::Guid saved = mbr::DecodeGptHeader(copies.front().Header)->DiskGuid;
  if (target.PresentGpt) {
    const mbr::GptReading& present = *target.PresentGpt;
    for (const auto& [copy, problem] : {std::pair{&present.Primary, present.PrimaryProblem},
                                        std::pair{&present.Backup, present.BackupProblem}}) {
      // Copies that are absent or have an unsound header have no say, so a wrecked table does not
      // block its own repair. One sound header with another GUID is enough to refuse.
      if (!*copy || !SoundHeader(problem)) continue;
      if (mbr::DecodeGptHeader((*copy)->Header)->DiskGuid != saved)
        return refuse("disk GUID differs from the GPT on the target");
    }
  }
  // Keeps the order built above, and pairs each new sector with its present content for the undo
  // file.
  for (const auto& [lba, bytes] : sectors) {
    const auto present = target.Present.find(lba);
    if (present == target.Present.end()) return refuse("sector " + std::to_string(lba) + " cannot be read");
    plan.Writes.push_back(GptSectorWrite{lba, present->second, bytes});
  }
  return plan;
}

}  // namespace dos
