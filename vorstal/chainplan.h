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
// a sentence ("it belongs to another disk (...)"); nullopt when every record
// may be written: the chain file belongs to the sector (its disk signature),
// names each sector once and each one this BIOS reaches (on the disk, and
// without the extensions below cylinder 1024). A chain of EBRs besides starts
// at the start of the image's extended partition and stays inside it; the
// sectors of an undo file go back to their addresses whatever the table says.
// The sectors themselves may be anything: an undo file's give back what the
// sectors held, zeros or data.
std::optional<std::string> ChainRefusal(const mbr::ChainFile& chain, std::span<const uint8_t, mbr::kSectorSize> image,
                                        const DriveGeometry& drive);

// Why this BIOS cannot write sector `lba`, as the end of a sentence ("lies
// past the disk's last sector (2097151)"); nullopt when it can.
std::optional<std::string> ReachRefusal(const DriveGeometry& drive, uint64_t lba);

// What a sector that an EBR would replace holds now.
enum class PresentContent {
  Zeros,  // never used
  Ebr,    // an EBR: the boot signature, nothing but a table before it, no third or fourth entry
  Data,   // anything else, such as a file system's boot sector or data
};
PresentContent ClassifyPresent(const SectorBuffer& sector);

// Why a chain file cannot go with the image of these 520 bytes, as the end
// of a sentence: one of version 3 names another image by its fingerprint
// (the image was written again and the chain file not, or the other way
// round). nullopt for the image it names, and for a file of version 1 or 2,
// which names none.
std::optional<std::string> FingerprintRefusal(const mbr::ChainFile& chain, std::span<const uint8_t> imageBytes);

// The EBRs of a chain file that a restore writes: the chain walked from the
// image's extended entry through the file's records alone, each EBR the
// links reach, in chain order. An extended partition whose first record
// holds no EBR is empty: that record is written, so that the partition is
// empty again.
struct LinkedChain {
  std::vector<mbr::ChainLink> Written;
  std::size_t Logical = 0;        // the logical partitions the disk shows then
  std::vector<uint64_t> Unlinked;  // the records no link reaches, in file order: never written
  // Why the chain cannot be written at all, as the end of a sentence ("its
  // chain stops at sector 12288: the link leads back to an EBR already
  // read"): a loop, a link to a sector the file holds no record of, or out
  // of the extended partition, a record that holds no EBR.
  std::optional<std::string> Stop;
};
LinkedChain LinkChain(const mbr::ChainFile& chain, std::span<const uint8_t, mbr::kSectorSize> image);

// "4 logical partitions", "1 logical partition".
std::string LogicalPartitionCount(std::size_t count);

}  // namespace dos
