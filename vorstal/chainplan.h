// What a restore may do with the chain file beside its image: whether the
// chain belongs to the image's sector 0 and may be written where it says,
// and what the sectors it would replace hold now. Pure logic: the restore
// reads the files and the disk and asks the questions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/geometry.h"
#include "mbr/ebrchainfile.h"

namespace dos {

// Why the chain cannot be restored with the image's sector 0, as the end of
// a sentence ("it belongs to another disk (...)"); nullopt when every EBR
// may be written: the chain file belongs to the sector (disk signature and
// start of the extended partition), starts there, names each sector once,
// only inside the extended partition of the image's table, and each
// reachable by the BIOS's CHS write. The sectors themselves may be anything:
// an undo file's chain gives back what the sectors held, zeros or data.
std::optional<std::string> ChainRefusal(const mbr::ChainFile& chain, std::span<const uint8_t, mbr::kSectorSize> image,
                                        const DriveGeometry& drive);

// What a sector that an EBR would replace holds now.
enum class PresentContent {
  Zeros,  // never used
  Ebr,    // an EBR: the boot signature, nothing but a table before it, no third or fourth entry
  Data,   // anything else, such as a file system's boot sector or data
};
PresentContent ClassifyPresent(const SectorBuffer& sector);

// The undo file's chain: the sectors a chain restore replaces, as they are
// now, in the order they are written, for the present sector 0.
mbr::ChainFile UndoChain(const mbr::ChainFile& written, const std::vector<SectorBuffer>& present,
                         std::span<const uint8_t, mbr::kSectorSize> presentMbr);

// The logical partitions the disk shows once the chain file is written: the
// chain walked from the extended partition's start through its records
// alone (an undo file's chain also holds sectors no EBR links to any more).
std::size_t LinkedLogicalPartitions(const mbr::ChainFile& chain, std::span<const uint8_t, mbr::kSectorSize> image);

// "4 logical partitions", "1 logical partition".
std::string LogicalPartitionCount(std::size_t count);

}  // namespace dos
