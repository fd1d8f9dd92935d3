// The chain file: the companion of an MBR image file that holds the extended
// boot records of the disk's logical partitions, since the 520-byte image
// holds sector 0 alone. It lies beside the image (DISK0.MBR, DISK0.EBR).
//
// The same layout also holds the undo file's companion (DISK0.UND.EBR): the
// sectors beyond sector 0 that a restore replaced, each at its address, to
// be written back as they are whatever the undo image's table says.
//
// Layout, all numbers little-endian:
//   0   8 bytes  "MBRCHAIN"
//   8   4 bytes  format version, 1 or 2
//   12  4 bytes  disk signature (bytes 440-443 of the sector 0 it belongs to)
//   16  8 bytes  first sector of the extended partition (where the chain
//                starts); 0 in the sectors of an undo file
//   24  4 bytes  number of records N (at most kMaxChainLinks)
//   28  4 bytes  version 1 (a chain of EBRs): zero. Version 2: the kind,
//                1 the sectors of an undo file (a chain is never version 2)
//   32  N records of 520 bytes, in chain order: the EBR's sector address
//       (8 bytes) and its 512 bytes as read.
// A file of any other size, mark, version or kind is not a chain file. A
// chain is written as version 1, so that every reader knows it; the sectors
// of an undo file as version 2. A later version adds its fields after these
// and is written only for what needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mbr/companionname.h"
#include "mbr/ebrchain.h"
#include "mbr/mbrimage.h"

namespace mbr {

inline constexpr std::size_t kChainHeaderSize = 32;
inline constexpr std::size_t kChainRecordSize = 8 + kSectorSize;
// The newest version this codec reads and writes.
inline constexpr uint32_t kChainFileVersion = 2;
// The largest chain file there is: the header and kMaxChainLinks records.
inline constexpr std::size_t kMaxChainFileSize = kChainHeaderSize + kMaxChainLinks * kChainRecordSize;

enum class ChainKind {
  Chain,        // the EBRs of a disk's logical partitions, in chain order
  UndoSectors,  // what a restore replaced beyond sector 0, each at its address
};

struct ChainFile {
  uint32_t DiskSignature = 0;
  uint64_t ExtendedStart = 0;
  std::vector<ChainLink> Records;  // in chain order
  ChainKind Kind = ChainKind::Chain;
};

std::vector<uint8_t> EncodeChainFile(const ChainFile& chain);
// nullopt when the bytes are not a chain file (mark, version, size, count).
std::optional<ChainFile> DecodeChainFile(std::span<const uint8_t> bytes);

// The disk signature of a sector 0: its bytes 440 to 443.
uint32_t DiskSignatureOf(std::span<const uint8_t, kSectorSize> mbrSector);

// True when the chain file was saved with this sector 0: the same disk
// signature, and an extended entry that starts where the chain starts.
bool ChainBelongsTo(const ChainFile& chain, std::span<const uint8_t, kSectorSize> mbrSector);

// The logical partitions the chain file's EBRs define, numbered 5, 6, ...
std::vector<LogicalPartition> LogicalPartitions(const ChainFile& chain);

// The chain file's name beside an image file: the extension MBR becomes "EBR"
// ("ebr" when the image's extension is written in lower case, as orvane's
// "disk0.mbr"); any other extension keeps its place and ".EBR" (".ebr") is
// added ("DISK1.UND.EBR"), and so is a name without an extension. Folders
// stay as given.
std::string ChainFileName(const std::string& imagePath);

}  // namespace mbr
