/*
 * Converts chain files between their byte layout and ChainFile, and decides whether one belongs to
 * a given sector 0. Whether a fingerprint is present selects the layout when writing; the version
 * number selects it when reading. Decoding proves only that the bytes are well formed;
 * ChainBelongsTo is a separate step that callers take afterwards.
 */
#include "mbr/ebrchainfile.h"

#include <algorithm>
#include <cstring>

#include "mbr/companionname.h"
#include "mbr/gpt.h"

namespace mbr {

namespace {

constexpr char kMark[8] = {'M', 'B', 'R', 'C', 'H', 'A', 'I', 'N'};

}  // namespace

std::vector<uint8_t> EncodeChainFile(const ChainFile& chain) {
  const bool bound = chain.Fingerprint.has_value();
  const std::size_t head = bound ? kBoundChainHeaderSize : kChainHeaderSize;
  // With a fingerprint, two records take 64 + 2 * 520 + 4 = 1108 bytes; without one they take 32 +
  // 1040 = 1072, with no checksum at the end.
  std::vector<uint8_t> bytes(head + chain.Records.size() * kChainRecordSize + (bound ? 4 : 0));
  std::memcpy(bytes.data(), kMark, sizeof kMark);
  const bool undo = chain.Kind == ChainKind::UndoSectors;
  // A fingerprint means version 3 for either kind. Without one the kind picks the version, since
  // the decoder accepts kind 0 only in version 1 and kind 1 only in version 2.
  PutLe32(&bytes[8], bound ? kChainFileVersion : undo ? 2 : 1);
  PutLe32(&bytes[28], undo ? 1 : 0);
  PutLe32(&bytes[12], chain.DiskSignature);
  PutLe64(&bytes[16], chain.ExtendedStart);
  PutLe32(&bytes[24], static_cast<uint32_t>(chain.Records.size()));
  if (bound) std::copy(chain.Fingerprint->begin(), chain.Fingerprint->end(), bytes.begin() + kChainHeaderSize);
  uint8_t* at = bytes.data() + head;
  for (const ChainLink& record : chain.Records) {
    PutLe64(at, record.Table);
    std::copy(record.Sector.begin(), record.Sector.end(), at + 8);
    at += kChainRecordSize;
  }
  // Must come after every other write, as it covers all bytes before itself.
  if (bound) PutLe32(&bytes[bytes.size() - 4], Crc32(std::span<const uint8_t>(bytes).first(bytes.size() - 4)));
  return bytes;
}

std::optional<ChainFile> DecodeChainFile(std::span<const uint8_t> bytes, std::string* why) {
  // Each refusal goes through here; on success `why` is left untouched.
  const auto fault = [why](const char* reason) -> std::optional<ChainFile> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // The size test comes first because the fixed fields up to byte 31 are read before the full size
  // is known.
  if (bytes.size() < kChainHeaderSize || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0)
    return fault("it is no chain file");
  const uint32_t version = GetLe32(&bytes[8]), kind = GetLe32(&bytes[28]);
  if (version < 1 || version > kChainFileVersion) return fault("it is a chain file of a version this program does not know");
  // Version 1 holds chains alone, version 2 the sectors of undo files alone
  // (a chain was never written as version 2), version 3 either.
  const bool knownKind = version == 1 ? kind == 0 : version == 2 ? kind == 1 : kind <= 1;
  if (!knownKind) return fault("it is no chain file");
  const bool bound = version >= 3;
  const std::size_t head = bound ? kBoundChainHeaderSize : kChainHeaderSize;
  const uint32_t count = GetLe32(&bytes[24]);
  // Once this passes, a version 3 file has at least 68 bytes, so the checksum and fingerprint
  // reads below stay in range, as does each record.
  if (count > kMaxChainLinks || bytes.size() != head + count * kChainRecordSize + (bound ? 4 : 0))
    return fault("it is no chain file");
  if (bound && Crc32(bytes.first(bytes.size() - 4)) != GetLe32(&bytes[bytes.size() - 4]))
    return fault("its checksum does not match: the file is damaged");
  ChainFile chain;
  chain.Kind = kind == 1 ? ChainKind::UndoSectors : ChainKind::Chain;
  chain.DiskSignature = GetLe32(&bytes[12]);
  chain.ExtendedStart = GetLe64(&bytes[16]);
  // For versions 1 and 2 Fingerprint stays nullopt, so encoding the decoded file again gives the
  // same old version.
  if (bound) {
    chain.Fingerprint.emplace();
    std::copy_n(bytes.begin() + kChainHeaderSize, chain.Fingerprint->size(), chain.Fingerprint->begin());
  }
  chain.Records.resize(count);
  const uint8_t* at = bytes.data() + head;
  for (ChainLink& record : chain.Records) {
    record.Table = GetLe64(at);
    std::copy(at + 8, at + kChainRecordSize, record.Sector.begin());
    at += kChainRecordSize;
  }
  return chain;
}

uint32_t DiskSignatureOf(std::span<const uint8_t, kSectorSize> mbrSector) { return GetLe32(&mbrSector[440]); }

bool ChainBelongsTo(const ChainFile& chain, std::span<const uint8_t, kSectorSize> mbrSector) {
  if (DiskSignatureOf(mbrSector) != chain.DiskSignature) return false;
  const std::optional<int> extended = ExtendedEntryNumber(mbrSector);
  // A sector 0 without an extended entry never matches, even when the signature does. Only the
  // entry that ExtendedEntryNumber picks is compared.
  return extended &&
         PartitionEntry::FromBytes(SectorEntry(mbrSector, *extended)).StartLba == chain.ExtendedStart;
}

std::vector<LogicalPartition> LogicalPartitions(const ChainFile& chain) {
  return LogicalPartitionsOf(chain.Records, chain.ExtendedStart);
}

// BootRepairFileName swaps the last three letters of this name and reads the case from the final
// one, so the extension must keep three letters and end in R.
std::string ChainFileName(const std::string& imagePath) { return CompanionFileName(imagePath, "EBR"); }

}  // namespace mbr
