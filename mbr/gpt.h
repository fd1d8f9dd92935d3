// The GUID partition table: its header sector and partition entry array, read
// field by field through the little-endian accessors, checked as a copy (one
// header with its array), and one copy moved to the other copy's place. The
// disk holds two copies: the primary at sector 1 with its array behind it,
// the backup at the disk's last sector with its array before it.
// No Qt and no I/O: callers pass the sectors (a reader for a disk).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mbr {

// A GUID as the disk stores it: the first three fields little-endian.
using Guid = std::array<uint8_t, 16>;

inline constexpr std::size_t kGptHeaderMinSize = 92;
inline constexpr uint32_t kGptRevision = 0x00010000;  // 1.0
inline constexpr std::size_t kGptMinEntrySize = 128;
// The largest array read or kept: 1 MiB (8192 entries of 128 bytes; sgdisk
// makes 128 by default).
inline constexpr std::size_t kGptMaxEntryBytes = 1024 * 1024;

// The header's fields; Header CRC and Entries CRC as stored.
struct GptHeader {
  uint32_t Revision = 0;
  uint32_t HeaderSize = 0;
  uint32_t HeaderCrc = 0;
  uint64_t MyLba = 0;
  uint64_t AlternateLba = 0;
  uint64_t FirstUsableLba = 0;
  uint64_t LastUsableLba = 0;
  Guid DiskGuid{};
  uint64_t EntriesLba = 0;
  uint32_t EntryCount = 0;
  uint32_t EntrySize = 0;
  uint32_t EntriesCrc = 0;
};

// The header of a sector that begins with "EFI PART"; nullopt otherwise or
// when the sector is shorter than the header's fields.
std::optional<GptHeader> DecodeGptHeader(std::span<const uint8_t> sector);
bool HasGptSignature(std::span<const uint8_t> sector);

// The CRC-32 (zlib's) of bytes.
uint32_t Crc32(std::span<const uint8_t> bytes);

// The bytes of the array a header describes (count times size), and the
// sectors they take; 0 when the sizes are out of bounds (entry size below 128
// or not a multiple of it, more than kGptMaxEntryBytes).
std::size_t GptEntryBytes(const GptHeader& header);
uint64_t GptEntrySectors(const GptHeader& header, uint32_t sectorSize);

// One copy as read or kept: its header sector (sector size bytes) at
// HeaderLba, and the whole sectors of its array from EntriesLba (empty when
// the header gives no array that can be read).
struct GptCopy {
  uint64_t HeaderLba = 0;
  uint64_t EntriesLba = 0;
  std::vector<uint8_t> Header;
  std::vector<uint8_t> Entries;

  bool operator==(const GptCopy&) const = default;
};

// What is wrong with a copy, the first fault found in this order.
enum class GptProblem {
  None,
  NoSignature,    // no "EFI PART"
  Revision,       // not revision 1.0
  HeaderSize,     // below 92 bytes or larger than the sector
  HeaderCrc,      // the header's CRC-32 does not match
  MyLba,          // the header does not name the sector it lies in
  AlternateLba,   // the other copy's place is outside the disk or this one
  UsableRange,    // first usable after last usable, or past the disk's end
  EntrySize,      // entry size below 128 or not a multiple; array too large
  EntriesPlace,   // the array outside the disk or inside the usable sectors
  EntriesCrc,     // the array's CRC-32 does not match
};

// The check of one copy on a disk of `diskSectors` sectors.
GptProblem CheckGptCopy(const GptCopy& copy, uint64_t diskSectors, uint32_t sectorSize);
// "no GPT header", "header CRC wrong", "partition entry array CRC wrong", ...
const char* GptProblemText(GptProblem problem);

// A partition of the array: an entry whose type GUID is not all zero,
// numbered from 1 as the entry's place in the array.
struct GptPartition {
  int Number = 0;
  Guid Type{};
  Guid Unique{};
  uint64_t FirstLba = 0;
  uint64_t LastLba = 0;
  uint64_t Attributes = 0;
  std::string Name;  // UTF-8, from the entry's UTF-16LE name

  bool operator==(const GptPartition&) const = default;
};

// The partitions of a copy whose header and array are readable (nothing
// otherwise), in array order.
std::vector<GptPartition> GptPartitions(const GptCopy& copy);

// Both copies of a disk as read, each with its problem.
struct GptReading {
  std::optional<GptCopy> Primary;  // the header at sector 1 (always read when the disk has a sector 1)
  std::optional<GptCopy> Backup;   // where the primary says, or the disk's last sector
  GptProblem PrimaryProblem = GptProblem::NoSignature;
  GptProblem BackupProblem = GptProblem::NoSignature;

  // Either copy carries the signature: the disk has a GUID partition table.
  bool Present() const;
  // The copy to trust: the primary when intact, else the backup when intact.
  const GptCopy* Intact() const;
};

// `count` sectors from `lba` into `out` (count times the sector size); false
// when any cannot be read.
using GptSectorReader = std::function<bool(uint64_t lba, uint32_t count, uint8_t* out)>;

// Reads both copies through `read`: the primary at sector 1, the backup at
// the primary's alternate LBA when that lies on the disk, else (or when
// nothing is there) at the disk's last sector. A sector that cannot be read
// leaves its copy out (NoSignature).
GptReading ReadGpt(const GptSectorReader& read, uint64_t diskSectors, uint32_t sectorSize);

// A sector 0 with the boot signature and an entry of type $EE: it protects a GPT
// (alone, or beside the entries of a hybrid MBR).
bool HasProtectiveEntry(std::span<const uint8_t, 512> mbrSector);

// Writes the header's CRC-32 into a header sector (over its header size, the
// CRC field taken as zero).
void SealGptHeader(std::span<uint8_t> header);

// The intact copy moved to the other copy's place: its header at its
// alternate LBA, the alternate pointing back, the array behind the header at
// sector 1 or before the header elsewhere, the CRCs computed anew.
GptCopy MirroredGptCopy(const GptCopy& intact, uint32_t sectorSize);

// "C12A7328-F81F-11D2-BA4B-00A0C93EC93B".
std::string GuidText(const Guid& guid);
// The GUID of such a text (either case); nullopt for anything else.
std::optional<Guid> ParseGuid(const std::string& text);

// UTF-16LE up to its first zero unit as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::span<const uint8_t> bytes);

}  // namespace mbr
