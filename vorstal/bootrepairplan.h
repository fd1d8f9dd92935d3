// What a restore writes from a boot repair file beside the image: from the
// file's records and the disk's sectors as they are now, the boot sectors to
// put back (each with the volume it belongs to, for the one question that
// names them) and the records left out with their reason. A record is only
// written while the backup it was copied from still holds its bytes, so a
// file from another time or another disk writes nothing; a sector that holds
// those bytes already is left alone. Pure: the caller reads and writes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mbr/bootrepairfile.h"

namespace dos {

struct BootRepairWrite {
  uint64_t Lba = 0;
  mbr::SectorBytes Sector{};
  std::string Volume;  // "NTFS at sector 2 048"
};

struct BootRepairSkip {
  uint64_t Lba = 0;
  std::string Volume;
  std::string Reason;  // "its backup at sector 104 447 has changed since the recovery"
};

struct BootRepairPlan {
  std::vector<BootRepairWrite> Writes;  // in the file's order
  std::vector<BootRepairSkip> Skipped;
  std::vector<std::string> Volumes;  // those written to, each once, in the file's order
};

// The sectors the plan looks at: each record's own and its backup's.
std::vector<uint64_t> BootRepairSectors(const mbr::BootRepairFile& file);

// `present`: those sectors as the disk holds them now; one that is missing
// could not be read. `diskSectors`: the disk's size.
BootRepairPlan PlanBootRepairWrites(const mbr::BootRepairFile& file, const std::map<uint64_t, mbr::SectorBytes>& present,
                                    uint64_t diskSectors);

}  // namespace dos
