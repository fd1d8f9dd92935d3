/*
 * Sorts the records of a boot repair file into sectors to write and sectors left out.
 * BootRepairSectors tells the caller what to read; the sectors that could be read come back as
 * `present` to PlanBootRepairWrites. Each record ends in either Writes or Skipped, with the first
 * test it fails as its reason.
 */
#include "vorstal/bootrepairplan.h"

#include <algorithm>
#include <set>

#include "dos/dostext.h"

namespace dos {

namespace {

// A boot repair puts back a sector of its volume's boot region: exFAT's has 12.
constexpr uint64_t kBootRegion = 12;

std::string VolumeText(const mbr::BootRepair& r) {
  return std::string(mbr::RepairedVolumeName(r.Kind)) + " at sector " + GroupedNumber(r.VolumeStart);
}

}  // namespace

std::vector<uint64_t> BootRepairSectors(const mbr::BootRepairFile& file) {
  // The set drops repeats and sorts, so a sector shared by two records is asked for once, in
  // ascending order.
  std::set<uint64_t> sectors;
  for (const mbr::BootRepair& r : file.Records) {
    sectors.insert(r.Target);
    sectors.insert(r.Backup);
  }
  return {sectors.begin(), sectors.end()};
}

BootRepairPlan PlanBootRepairWrites(const mbr::BootRepairFile& file, const std::map<uint64_t, mbr::SectorBytes>& present,
                                    uint64_t diskSectors) {
  BootRepairPlan plan;
  std::set<uint64_t> targets;
  for (const mbr::BootRepair& r : file.Records) {
    const std::string volume = VolumeText(r);
    const auto skip = [&](std::string reason) { plan.Skipped.push_back({r.Target, volume, std::move(reason)}); };
    if (r.Target >= diskSectors || r.Backup >= diskSectors) {
      skip("beyond the disk's end");
      continue;
    }
    // The first comparison keeps the unsigned subtraction from wrapping. For a volume at 2048,
    // targets 2048 to 2059 pass and 2060 is refused.
    if (r.Target < r.VolumeStart || r.Target - r.VolumeStart >= kBootRegion || r.Backup == r.Target) {
      skip("no boot sector of its volume");
      continue;
    }
    // The target is claimed before its backup is checked, so a second record for it is refused
    // even when the first is then skipped.
    if (!targets.insert(r.Target).second) {
      skip("named twice");
      continue;
    }
    const auto backup = present.find(r.Backup);
    if (backup == present.end()) {
      skip("its backup at sector " + GroupedNumber(r.Backup) + " cannot be read");
      continue;
    }
    if (backup->second != r.Sector) {
      skip("its backup at sector " + GroupedNumber(r.Backup) + " has changed since the recovery");
      continue;
    }
    const auto now = present.find(r.Target);
    // A target that could not be read passes here and lands in Writes; the caller must decide
    // about it.
    if (now != present.end() && now->second == r.Sector) {
      skip("it holds its backup's bytes already");
      continue;
    }
    plan.Writes.push_back({r.Target, r.Sector, volume});
    if (std::find(plan.Volumes.begin(), plan.Volumes.end(), volume) == plan.Volumes.end()) plan.Volumes.push_back(volume);
  }
  return plan;
}

}  // namespace dos
