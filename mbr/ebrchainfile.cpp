#include "mbr/ebrchainfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mbr {

namespace {

constexpr char kMark[8] = {'M', 'B', 'R', 'C', 'H', 'A', 'I', 'N'};

uint64_t GetLe64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLe32(p)) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32);
}

void PutLe64(uint8_t* p, uint64_t v) {
  PutLe32(p, static_cast<uint32_t>(v));
  PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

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
  // One encoding for each content: a chain is version 1 alone, version 2
  // holds an undo file's sectors alone.
  if (version < 1 || version > kChainFileVersion || kind != (version >= 2 ? 1u : 0u)) return std::nullopt;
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

std::string CompanionFileName(const std::string& imagePath, const std::string& extension3) {
  std::string upper = extension3, lowerExt = extension3;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : lowerExt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t slash = imagePath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = imagePath.rfind('.');
  if (dot == std::string::npos || dot < nameStart || dot == nameStart) return imagePath + "." + upper;
  const std::string extension = imagePath.substr(dot + 1);
  const bool lower = !extension.empty() && std::any_of(extension.begin(), extension.end(), [](unsigned char c) {
    return std::islower(c);
  }) && std::none_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isupper(c); });
  // Only the extension MBR gives way: DISK1.MBR and DISK1.BAK (or vorstal's
  // undo file DISK1.UND) must not share one chain file, which the later save
  // would replace.
  const bool mbrExtension = extension.size() == 3 && (extension[0] | 0x20) == 'm' && (extension[1] | 0x20) == 'b' &&
                            (extension[2] | 0x20) == 'r';
  return (mbrExtension ? imagePath.substr(0, dot + 1) : imagePath + ".") + (lower ? lowerExt : upper);
}

}  // namespace mbr
