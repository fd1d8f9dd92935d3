#include "mbr/ebrchainfile.h"

#include <algorithm>
#include <cstring>

#include "mbr/companionname.h"

namespace mbr {

namespace {

constexpr char kMark[8] = {'M', 'B', 'R', 'C', 'H', 'A', 'I', 'N'};

}  // namespace

std::vector<uint8_t> EncodeChainFile(const ChainFile& chain) {
  std::vector<uint8_t> bytes(kChainHeaderSize + chain.Records.size() * kChainRecordSize);
  std::memcpy(bytes.data(), kMark, sizeof kMark);
  // A chain is written as version 1, which every reader knows; only an undo
  // file's sectors need the kind of version 2.
  const bool undo = chain.Kind == ChainKind::UndoSectors;
  PutLe32(&bytes[8], undo ? kChainFileVersion : 1);
  PutLe32(&bytes[28], undo ? 1 : 0);
  PutLe32(&bytes[12], chain.DiskSignature);
  PutLe64(&bytes[16], chain.ExtendedStart);
  PutLe32(&bytes[24], static_cast<uint32_t>(chain.Records.size()));
  uint8_t* at = bytes.data() + kChainHeaderSize;
  for (const ChainLink& record : chain.Records) {
    PutLe64(at, record.Table);
    std::copy(record.Sector.begin(), record.Sector.end(), at + 8);
    at += kChainRecordSize;
  }
  return bytes;
}

std::optional<ChainFile> DecodeChainFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kChainHeaderSize || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0) return std::nullopt;
  const uint32_t version = GetLe32(&bytes[8]), kind = GetLe32(&bytes[28]);
  if (version < 1 || version > kChainFileVersion || kind > (version >= 2 ? 1u : 0u)) return std::nullopt;
  const uint32_t count = GetLe32(&bytes[24]);
  if (count > kMaxChainLinks || bytes.size() != kChainHeaderSize + count * kChainRecordSize) return std::nullopt;
  ChainFile chain;
  chain.Kind = kind == 1 ? ChainKind::UndoSectors : ChainKind::Chain;
  chain.DiskSignature = GetLe32(&bytes[12]);
  chain.ExtendedStart = GetLe64(&bytes[16]);
  chain.Records.resize(count);
  const uint8_t* at = bytes.data() + kChainHeaderSize;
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
  return extended &&
         PartitionEntry::FromBytes(SectorEntry(mbrSector, *extended)).StartLba == chain.ExtendedStart;
}

std::vector<LogicalPartition> LogicalPartitions(const ChainFile& chain) {
  return LogicalPartitionsOf(chain.Records, chain.ExtendedStart);
}

std::string ChainFileName(const std::string& imagePath) { return CompanionFileName(imagePath, "EBR"); }

}  // namespace mbr
