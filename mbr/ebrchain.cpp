/*
 * Follows the linked boot records of an extended partition and turns them into numbered logical
 * partitions. WalkEbrChain collects the sectors through the caller's reader, with ReadEbr finding
 * each link, and LogicalPartitionsOf then decodes the collected sectors again for the partitions.
 * A walk that stops early still returns what it gathered up to there.
 */
#include "mbr/ebrchain.h"

#include <unordered_set>

#include "mbr/partitiontypes.h"

namespace mbr {

EbrContent ReadEbr(uint64_t table, uint64_t extendedStart, const SectorBytes& sector) {
  EbrContent content;
  const PartitionEntry first = PartitionEntry::FromBytes(SectorEntry(sector, 1));
  if (first.PartType != 0)
    content.Logical = LogicalPartition{0, table, table + first.StartLba, first.SectorCount, first.PartType};
  const PartitionEntry link = PartitionEntry::FromBytes(SectorEntry(sector, 2));
  // The two entries count from different bases. With the extended partition at 2048, a link start
  // of 204800 gives an EBR at 206848, and a start of 2048 in its entry 1 gives a partition at
  // 208896. A link start of 0 would lead back to the first EBR, so it counts as no link.
  if (IsExtendedType(link.PartType) && link.StartLba != 0) content.Next = extendedStart + link.StartLba;
  return content;
}

std::vector<LogicalPartition> LogicalPartitionsOf(const std::vector<ChainLink>& links, uint64_t extendedStart) {
  std::vector<LogicalPartition> logical;
  for (const ChainLink& link : links) {
    EbrContent content = ReadEbr(link.Table, extendedStart, link.Sector);
    if (!content.Logical) continue;
    // An EBR with an empty entry 1 was skipped above and uses up no number.
    content.Logical->Number = 5 + static_cast<int>(logical.size());
    logical.push_back(*content.Logical);
  }
  return logical;
}

WalkedChain WalkEbrChain(const ChainSectorReader& read, uint64_t extendedStart, uint64_t extendedSectors) {
  WalkedChain chain;
  std::unordered_set<uint64_t> walked;
  const uint64_t end = extendedStart + extendedSectors;
  uint64_t at = extendedStart;
  for (;;) {
    if (chain.Links.size() >= kMaxChainLinks) {
      chain.Stop = ChainStop::TooLong;
      break;
    }
    ChainLink link{at, {}};
    if (!read(at, link.Sector)) {
      chain.Stop = ChainStop::ReadFailed;
      break;
    }
    if (!HasBootSignature(link.Sector)) {
      chain.Stop = ChainStop::NoSignature;
      break;
    }
    walked.insert(at);
    const std::optional<uint64_t> next = ReadEbr(at, extendedStart, link.Sector).Next;
    chain.Links.push_back(link);
    if (!next) {
      chain.Stop = ChainStop::End;
      break;
    }
    // The address moves on before the checks, so that StopAt names the refused target and not the
    // EBR that links to it.
    at = *next;
    if (walked.contains(at)) {
      chain.Stop = ChainStop::Loop;
      break;
    }
    if (at < extendedStart || at >= end) {
      chain.Stop = ChainStop::LeavesExtended;
      break;
    }
  }
  chain.StopAt = chain.Stop == ChainStop::End ? 0 : at;
  chain.Logical = LogicalPartitionsOf(chain.Links, extendedStart);
  return chain;
}

std::optional<int> ExtendedEntryNumber(std::span<const uint8_t, kSectorSize> mbrSector) {
  for (int i = 1; i <= kEntryCount; ++i)
    if (IsExtendedType(PartitionEntry::FromBytes(SectorEntry(mbrSector, i)).PartType)) return i;
  return std::nullopt;
}

}  // namespace mbr
