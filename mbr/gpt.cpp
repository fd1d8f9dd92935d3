/*
 * Reads the two copies of a GUID partition table from a disk, judges them, lists their partitions
 * and builds one copy from the other. ReadGpt fetches header and entry array through the caller's
 * read function and stores a CheckGptCopy verdict beside each copy it got; GptPartitions and
 * MirroredGptCopy then work on the bytes in memory, and nothing here writes to the disk. Decoding
 * a header tests only its length and signature, so its fields stay untrusted until CheckGptCopy
 * has returned None. GUIDs and UTF-16 names are turned into text at the end.
 */
#include "mbr/gpt.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "mbr/mbrimage.h"
#include "mbr/partitiontypes.h"
#include "mbr/utf8.h"

namespace mbr {

namespace {

// Eight characters without a terminating zero, so sizeof gives exactly the length to compare.
constexpr char kSignature[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
constexpr std::size_t kHeaderCrcAt = 16;
constexpr std::size_t kNameAt = 56;
// Room for 36 UTF-16 units; a name that fills it has no terminating zero.
constexpr std::size_t kNameBytes = 72;
// The stored bytes in the order a GUID's text shows them.
constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr const char* kHexDigits = "0123456789ABCDEF";

Guid GuidAt(const uint8_t* p) {
  Guid g;
  std::copy_n(p, g.size(), g.begin());
  return g;
}

bool ZeroGuid(const Guid& g) {
  return std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == 0; });
}

// The header's own CRC: over its header size, the CRC field as zero.
uint32_t ComputedHeaderCrc(std::span<const uint8_t> header, uint32_t headerSize) {
  // The caller must have checked headerSize against the header's length and the minimum size,
  // since the copy and the zeroing below do not.
  std::vector<uint8_t> bytes(header.begin(), header.begin() + headerSize);
  std::fill_n(bytes.begin() + kHeaderCrcAt, 4, 0);
  return Crc32(bytes);
}

// Reads one copy whose header lies at `lba`: the header sector, and its
// array when the header gives one inside the disk.
std::optional<GptCopy> ReadCopy(const GptSectorReader& read, uint64_t lba, uint64_t diskSectors, uint32_t sectorSize) {
  GptCopy copy;
  copy.HeaderLba = lba;
  copy.Header.resize(sectorSize);
  // Nullopt means the sector could not be read; a sector read without a GPT header still comes
  // back as a copy, which CheckGptCopy reports as NoSignature.
  if (lba >= diskSectors || !read(lba, 1, copy.Header.data())) return std::nullopt;
  const std::optional<GptHeader> h = DecodeGptHeader(copy.Header);
  if (!h) return copy;
  copy.EntriesLba = h->EntriesLba;
  const uint64_t sectors = GptEntrySectors(*h, sectorSize);
  // The start is compared first so that the subtraction cannot wrap, and no sum of two disk values
  // is formed that could overflow. On a refusal the copy keeps its header and has empty Entries.
  if (sectors == 0 || h->EntriesLba >= diskSectors || sectors > diskSectors - h->EntriesLba) return copy;
  std::vector<uint8_t> entries(sectors * sectorSize);
  if (read(h->EntriesLba, static_cast<uint32_t>(sectors), entries.data())) copy.Entries = std::move(entries);
  return copy;
}

}  // namespace

bool HasGptSignature(std::span<const uint8_t> sector) {
  return sector.size() >= sizeof kSignature && std::memcmp(sector.data(), kSignature, sizeof kSignature) == 0;
}

std::optional<GptHeader> DecodeGptHeader(std::span<const uint8_t> s) {
  if (s.size() < kGptHeaderMinSize || !HasGptSignature(s)) return std::nullopt;
  GptHeader h;
  h.Revision = GetLe32(&s[8]);
  h.HeaderSize = GetLe32(&s[12]);
  h.HeaderCrc = GetLe32(&s[16]);
  h.MyLba = GetLe64(&s[24]);
  h.AlternateLba = GetLe64(&s[32]);
  h.FirstUsableLba = GetLe64(&s[40]);
  h.LastUsableLba = GetLe64(&s[48]);
  h.DiskGuid = GuidAt(&s[56]);
  h.EntriesLba = GetLe64(&s[72]);
  h.EntryCount = GetLe32(&s[80]);
  h.EntrySize = GetLe32(&s[84]);
  h.EntriesCrc = GetLe32(&s[88]);
  return h;
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a 32-bit length; the arrays here are far below it.
  crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
  return static_cast<uint32_t>(crc);
}

std::size_t GptEntryBytes(const GptHeader& h) {
  // Zero stands for an unusable size or count, and callers test for it before touching the array.
  if (h.EntrySize < kGptMinEntrySize || h.EntrySize % kGptMinEntrySize != 0 || h.EntryCount == 0) return 0;
  // Widened before multiplying: two 32-bit factors always fit in 64 bits, so a huge count cannot
  // wrap round to a small size and pass the limit.
  const uint64_t bytes = uint64_t{h.EntryCount} * h.EntrySize;
  return bytes > kGptMaxEntryBytes ? 0 : static_cast<std::size_t>(bytes);
}

uint64_t GptEntrySectors(const GptHeader& h, uint32_t sectorSize) {
  const std::size_t bytes = GptEntryBytes(h);
  // Rounds up to whole sectors: 16384 bytes in sectors of 512 give 16895 / 512 = 32. Zero bytes
  // give 0, which passes the unusable mark on.
  return (bytes + sectorSize - 1) / sectorSize;
}

// Returns the first problem found, and the order matters: the header size is bounded before the
// CRC reads that many bytes, and the array's place and length are settled before its CRC is taken.
GptProblem CheckGptCopy(const GptCopy& copy, uint64_t diskSectors, uint32_t sectorSize) {
  const std::optional<GptHeader> h = copy.Header.size() == sectorSize ? DecodeGptHeader(copy.Header) : std::nullopt;
  if (!h) return GptProblem::NoSignature;
  if (h->Revision != kGptRevision) return GptProblem::Revision;
  if (h->HeaderSize < kGptHeaderMinSize || h->HeaderSize > sectorSize) return GptProblem::HeaderSize;
  if (ComputedHeaderCrc(copy.Header, h->HeaderSize) != h->HeaderCrc) return GptProblem::HeaderCrc;
  if (h->MyLba != copy.HeaderLba) return GptProblem::MyLba;
  if (h->AlternateLba >= diskSectors || h->AlternateLba == h->MyLba || h->AlternateLba == 0)
    return GptProblem::AlternateLba;
  // Besides lying inside the disk, the usable range must not contain the header itself.
  if (h->FirstUsableLba > h->LastUsableLba || h->LastUsableLba >= diskSectors || h->FirstUsableLba == 0 ||
      (h->MyLba >= h->FirstUsableLba && h->MyLba <= h->LastUsableLba))
    return GptProblem::UsableRange;
  const uint64_t sectors = GptEntrySectors(*h, sectorSize);
  if (sectors == 0) return GptProblem::EntrySize;
  const uint64_t first = h->EntriesLba;
  // The array may not overlap the usable sectors or the header. With 32 sectors from 2 and the
  // first usable sector 34, 2 + 32 > 34 is false, so they just touch and pass. The sum cannot
  // wrap, because the bound against the disk is tested before it.
  if (first != copy.EntriesLba || first == 0 || first >= diskSectors || sectors > diskSectors - first ||
      (first <= h->LastUsableLba && first + sectors > h->FirstUsableLba) ||
      (h->MyLba >= first && h->MyLba < first + sectors) || copy.Entries.size() != sectors * sectorSize)
    return GptProblem::EntriesPlace;
  // Covers the entries alone, not the padding that fills up the last sector.
  if (Crc32(std::span(copy.Entries).first(GptEntryBytes(*h))) != h->EntriesCrc) return GptProblem::EntriesCrc;
  return GptProblem::None;
}

const char* GptProblemText(GptProblem problem) {
  switch (problem) {
    case GptProblem::None: return "intact";
    case GptProblem::NoSignature: return "no GPT header";
    case GptProblem::Revision: return "a revision other than 1.0";
    case GptProblem::HeaderSize: return "a wrong header size";
    case GptProblem::HeaderCrc: return "header CRC wrong";
    case GptProblem::MyLba: return "the header does not name its own sector";
    case GptProblem::AlternateLba: return "the other copy's sector outside the disk";
    case GptProblem::UsableRange: return "usable sectors outside the disk";
    case GptProblem::EntrySize: return "a wrong partition entry size or count";
    case GptProblem::EntriesPlace: return "the partition entry array outside its place";
    case GptProblem::EntriesCrc: return "partition entry array CRC wrong";
  }
  return "damaged";
}

// Needs a readable header and a complete array but checks no CRC, so a damaged copy can be listed
// too.
std::vector<GptPartition> GptPartitions(const GptCopy& copy) {
  std::vector<GptPartition> partitions;
  const std::optional<GptHeader> h = DecodeGptHeader(copy.Header);
  if (!h) return partitions;
  const std::size_t bytes = GptEntryBytes(*h);
  if (bytes == 0 || copy.Entries.size() < bytes) return partitions;
  for (uint32_t i = 0; i < h->EntryCount; ++i) {
    const uint8_t* e = copy.Entries.data() + std::size_t{i} * h->EntrySize;
    GptPartition p;
    p.Type = GuidAt(e);
    if (ZeroGuid(p.Type)) continue;
    // The number is the slot's position, counted from 1, so empty slots leave gaps: slots 0 and 2
    // in use give partitions 1 and 3.
    p.Number = static_cast<int>(i + 1);
    p.Unique = GuidAt(e + 16);
    p.FirstLba = GetLe64(e + 32);
    p.LastLba = GetLe64(e + 40);
    p.Attributes = GetLe64(e + 48);
    p.Name = Utf16LeToUtf8(std::span<const uint8_t>(e + kNameAt, kNameBytes));
    partitions.push_back(std::move(p));
  }
  return partitions;
}

bool GptReading::Present() const {
  return (Primary && HasGptSignature(Primary->Header)) || (Backup && HasGptSignature(Backup->Header));
}

// Prefers the primary. The pointer leads into this reading and is valid only as long as it lives
// unchanged.
const GptCopy* GptReading::Intact() const {
  if (Primary && PrimaryProblem == GptProblem::None) return &*Primary;
  if (Backup && BackupProblem == GptProblem::None) return &*Backup;
  return nullptr;
}

GptReading ReadGpt(const GptSectorReader& read, uint64_t diskSectors, uint32_t sectorSize) {
  GptReading r;
  if (diskSectors < 3) return r;
  r.Primary = ReadCopy(read, 1, diskSectors, sectorSize);
  const uint64_t last = diskSectors - 1;
  uint64_t backupAt = last;
  // The primary's word on where the backup lies is used even if its CRC is wrong; it needs only to
  // be past sector 1 and inside the disk.
  if (r.Primary)
    if (const std::optional<GptHeader> h = DecodeGptHeader(r.Primary->Header); h && h->AlternateLba > 1 && h->AlternateLba < diskSectors)
      backupAt = h->AlternateLba;
  r.Backup = ReadCopy(read, backupAt, diskSectors, sectorSize);
  // If the named sector holds no GPT header, the disk's last sector is tried instead, and its
  // result replaces the first one even when that read fails.
  if (backupAt != last && !(r.Backup && HasGptSignature(r.Backup->Header)))
    r.Backup = ReadCopy(read, last, diskSectors, sectorSize);
  if (r.Primary) r.PrimaryProblem = CheckGptCopy(*r.Primary, diskSectors, sectorSize);
  if (r.Backup) r.BackupProblem = CheckGptCopy(*r.Backup, diskSectors, sectorSize);
  return r;
}

bool HasProtectiveEntry(std::span<const uint8_t, 512> mbrSector) {
  if (!HasBootSignature(mbrSector)) return false;
  for (int i = 1; i <= kEntryCount; ++i)
    if (PartitionEntry::FromBytes(SectorEntry(mbrSector, i)).PartType == kProtectiveType) return true;
  return false;
}

// Must come after all other changes to the header, since its CRC covers them. A header without
// signature or with an impossible size is left as it is.
void SealGptHeader(std::span<uint8_t> header) {
  const std::optional<GptHeader> h = DecodeGptHeader(header);
  if (!h || h->HeaderSize < kGptHeaderMinSize || h->HeaderSize > header.size()) return;
  PutLe32(&header[kHeaderCrcAt], ComputedHeaderCrc(header, h->HeaderSize));
}

// Swaps the header's own and alternate sectors and moves the array; entries and their CRC stay the
// same. The result can still be unfit for the disk, so it has to pass CheckGptCopy before use.
GptCopy MirroredGptCopy(const GptCopy& intact, uint32_t sectorSize) {
  GptCopy moved = intact;
  const std::optional<GptHeader> h = DecodeGptHeader(intact.Header);
  if (!h) return moved;
  const uint64_t sectors = GptEntrySectors(*h, sectorSize);
  moved.HeaderLba = h->AlternateLba;
  // A primary's array starts at sector 2, a backup's ends just before its header: header 999 and
  // 32 sectors give 967. The min stops the subtraction at 0, a start that CheckGptCopy refuses.
  moved.EntriesLba = h->AlternateLba == 1 ? 2 : h->AlternateLba - std::min(sectors, h->AlternateLba);
  PutLe64(&moved.Header[24], h->AlternateLba);
  PutLe64(&moved.Header[32], h->MyLba);
  PutLe64(&moved.Header[72], moved.EntriesLba);
  SealGptHeader(moved.Header);
  return moved;
}

std::string GuidText(const Guid& g) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    // The first three groups are stored low byte first: stored bytes 01 02 03 04 read as 04030201.
    text += kHexDigits[g[kTextOrder[i]] >> 4];
    text += kHexDigits[g[kTextOrder[i]] & 0x0F];
  }
  return text;
}

std::optional<Guid> ParseGuid(const std::string& text) {
  // 32 digits and 4 hyphens; with the length fixed here, the index below cannot run past the end.
  if (text.size() != 36) return std::nullopt;
  Guid g{};
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at++] != '-') return std::nullopt;
    }
    int value = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
      const char* digit = std::strchr(kHexDigits, c);
      // strchr also finds the terminating zero of the digit string, so a zero character would
      // otherwise count as a digit of value 16.
      if (c == '\0' || !digit) return std::nullopt;
      value = value * 16 + static_cast<int>(digit - kHexDigits);
    }
    g[kTextOrder[i]] = static_cast<uint8_t>(value);
  }
  return g;
}

std::string Utf16LeToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  // Stops at the first zero unit or at the end; an odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t c = GetLe16(&bytes[i]);
    if (c == 0) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const uint32_t low = GetLe16(&bytes[i + 2]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra step skips the second unit.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        // Only the high surrogate is replaced; the unit after it is decoded in its own right next
        // time round.
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A low surrogate with no high one before it, or a high one with no unit left after it.
      c = 0xFFFD;
    }
    AppendUtf8(out, static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace mbr
