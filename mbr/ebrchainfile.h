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
//   8   4 bytes  format version, 1, 2 or 3
//   12  4 bytes  disk signature (bytes 440-443 of the sector 0 it belongs to)
//   16  8 bytes  first sector of the extended partition (where the chain
//                starts); 0 in the sectors of an undo file
//   24  4 bytes  number of records N (at most kMaxChainLinks)
//   28  4 bytes  the kind: 0 a chain of EBRs, 1 the sectors of an undo
//                file (version 1 holds only chains, version 2 only undo
//                files' sectors)
//   version 1 and 2:
//   32  N records of 520 bytes, in chain order: the EBR's sector address
//       (8 bytes) and its 512 bytes as read.
//   version 3, which binds the file to its image:
//   32  32 bytes SHA-256 of the 520-byte image file written with it
//   64  N records of 520 bytes, as above
//   end 4 bytes  CRC-32 of every byte before it
// A file of any other size, mark, version, kind or checksum is not a chain
// file. Every file is written as version 3, after which its image is
// written; a restore takes a version 3 file only beside the image whose
// fingerprint it holds. Versions 1 and 2 (written before the fingerprint)
// stay readable, checked by the disk signature and the extended start alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mbr/companionname.h"
#include "mbr/ebrchain.h"
#include "mbr/imagefingerprint.h"
#include "mbr/mbrimage.h"

namespace mbr {

inline constexpr std::size_t kChainHeaderSize = 32;  // versions 1 and 2
inline constexpr std::size_t kBoundChainHeaderSize = kChainHeaderSize + 32;  // version 3, with the fingerprint
inline constexpr std::size_t kChainRecordSize = 8 + kSectorSize;
// The newest version this codec reads; it writes only this one.
inline constexpr uint32_t kChainFileVersion = 3;
// The largest chain file there is: the header, kMaxChainLinks records, the checksum.
inline constexpr std::size_t kMaxChainFileSize = kBoundChainHeaderSize + kMaxChainLinks * kChainRecordSize + 4;

enum class ChainKind {
  Chain,        // the EBRs of a disk's logical partitions, in chain order
  UndoSectors,  // what a restore replaced beyond sector 0, each at its address
};

struct ChainFile {
  uint32_t DiskSignature = 0;
  uint64_t ExtendedStart = 0;
  std::vector<ChainLink> Records;  // in chain order
  ChainKind Kind = ChainKind::Chain;
  // The image the file was written with (version 3); nullopt in a file of
  // version 1 or 2, which names no image.
  std::optional<ImageFingerprint> Fingerprint = std::nullopt;
};

// Version 3 when the chain has its image's fingerprint; without one as
// files were written before it (version 1 for a chain, 2 for the sectors of
// an undo file), which only a test or a tool that keeps an old file's form
// has reason to write.
std::vector<uint8_t> EncodeChainFile(const ChainFile& chain);
// nullopt when the bytes are not a chain file (mark, version, size, count,
// checksum); `why`, when given, gets the reason as the end of a sentence.
std::optional<ChainFile> DecodeChainFile(std::span<const uint8_t> bytes, std::string* why = nullptr);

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
