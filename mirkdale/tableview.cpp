/*
 * Turns a master boot record into a list of its partitions and that list into lines for the
 * screen. ReadTableView decodes the entries in use, then passes the extended entry's start and
 * length to the chain walk, which fetches further tables through the caller's reader.
 * TableViewLines needs nothing but the finished TableView: it reads no sector, so a failed read
 * reaches it as the view's stop reason and sector. A caller has to check for nullopt between the
 * two.
 */
#include "mirkdale/tableview.h"

#include <algorithm>
#include <cstdio>

#include "mbr/partitiontypes.h"

namespace dos {

namespace {

// The width is a minimum: 0 gives the bare digits, and a longer number pushes the columns to its
// right instead of being cut. A 64-bit value has at most 20 digits, so the buffer suffices for the
// widths up to 12 used here.
std::string Number(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*llu", width, static_cast<unsigned long long>(value));
  return text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string PartitionLine(const mbr::LogicalPartition& p, bool active) {
  char id[8];
  std::snprintf(id, sizeof id, "%02X", p.Type);
  const char* name = mbr::PartitionTypeName(p.Type);
  return "  " + Number(static_cast<uint64_t>(p.Number), 2) + (active ? "  *  " : "     ") + Number(p.Start, 12) +
         Number(p.Sectors, 12) + Padded(MibText(p.Start), 12) + Padded(MibText(p.Sectors), 12) + "  " + id + "  " +
         (name ? name : "unknown");
}

std::string SectorNumber(uint64_t lba) { return Number(lba, 0); }

}  // namespace

// Whole MiB and the remainder are scaled apart, so a huge sector count cannot overflow when
// multiplied by 10. 3000 sectors give 10 + (9520 + 1024) / 2048 = 15 tenths, "1.5"; 2047 give 10
// tenths, so the rounding carries to "1.0".
std::string MibText(uint64_t sectors) {
  // 2048 sectors of 512 bytes make 1 MiB; tenths rounded half up
  const uint64_t tenths = (sectors / 2048) * 10 + ((sectors % 2048) * 10 + 1024) / 2048;
  return Number(tenths / 10, 0) + "." + Number(tenths % 10, 0);
}

const char* ChainStopName(mbr::ChainStop stop) {
  switch (stop) {
    case mbr::ChainStop::End: return "end";
    case mbr::ChainStop::ReadFailed: return "read_failed";
    case mbr::ChainStop::NoSignature: return "no_signature";
    case mbr::ChainStop::Loop: return "loop";
    case mbr::ChainStop::TooLong: return "too_long";
    case mbr::ChainStop::LeavesExtended: return "leaves_extended";
  }
  // Reached just for a value outside the enumerators; the switch has no default, so compilers that
  // warn about unhandled enumerators can point out a new one.
  return "end";
}

std::optional<TableView> ReadTableView(const SectorBuffer& mbrSector, const mbr::ChainSectorReader& read,
                                       uint32_t scanStart) {
  if (!mbr::HasBootSignature(mbrSector)) return std::nullopt;
  TableView view;
  view.ScanStart = scanStart;
  for (int i = 1; i <= mbr::kEntryCount; ++i) {
    const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(mbrSector, i));
    // One protective entry in any slot rejects the whole table, even if ordinary entries were
    // already collected.
    if (e.PartType == mbr::kProtectiveType) return std::nullopt;
    if (e.PartType == 0) continue;
    // The number is the slot in the table, not a running count: with slot 2 empty, the list goes
    // from 1 to 3.
    view.Primary.push_back({mbr::LogicalPartition{i, 0, e.StartLba, e.SectorCount, e.PartType}, e.BootIndicator == 0x80});
  }
  if (view.Primary.empty()) return std::nullopt;
  view.Extended = mbr::ExtendedEntryNumber(mbrSector);
  if (view.Extended) {
    const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(mbrSector, *view.Extended));
    mbr::WalkedChain chain = mbr::WalkEbrChain(read, e.StartLba, e.SectorCount, mbr::ChainSectors::Drop);
    view.Logical = std::move(chain.Logical);
    view.ChainStop = chain.Stop;
    view.ChainStopAt = chain.StopAt;
  }
  return view;
}

std::vector<std::string> TableViewLines(const TableView& view) {
  std::vector<std::string> lines{"", "Partitions as the table defines them (sectors of 512 bytes):"};
  lines.push_back("  Nr Boot       Start     Sectors   Start MiB    Size MiB  Id  Type");
  for (const PrimaryPartition& p : view.Primary) lines.push_back(PartitionLine(p.Partition, p.Active));
  for (const mbr::LogicalPartition& p : view.Logical) lines.push_back(PartitionLine(p, false));

  const std::string at = SectorNumber(view.ChainStopAt);
  switch (view.ChainStop) {
    case mbr::ChainStop::End: break;
    case mbr::ChainStop::ReadFailed:
      lines.push_back("  The chain of logical partitions ends at sector " + at + ": it cannot be read");
      break;
    case mbr::ChainStop::NoSignature:
      lines.push_back("  The chain of logical partitions ends at sector " + at + ": it holds no partition table");
      break;
    case mbr::ChainStop::Loop:
      lines.push_back("  The chain of logical partitions leads back to sector " + at + ": it ends there");
      break;
    case mbr::ChainStop::TooLong:
      lines.push_back("  The chain of logical partitions ends after " + SectorNumber(mbr::kMaxChainLinks) +
                      " partition tables");
      break;
    case mbr::ChainStop::LeavesExtended:
      lines.push_back("  The chain of logical partitions leads out of the extended partition to sector " + at +
                      ": it ends there");
      break;
  }

  // UINT64_MAX means that no entry starts above sector 0. Logical partitions are left out, but an
  // extended entry counts as a start. With a first start of 2048 and a scan start of 63 the hint
  // is added; with both at 63 it is not.
  uint64_t first = UINT64_MAX;
  for (const PrimaryPartition& p : view.Primary)
    if (p.Partition.Start > 0) first = std::min(first, p.Partition.Start);
  if (first != UINT64_MAX && first != view.ScanStart) {
    lines.push_back("  The scan above looks at cylinder 0, head 1 (sector " + SectorNumber(view.ScanStart) +
                    ") only; the first partition starts at sector " + SectorNumber(first) +
                    ". mirkdale /r searches the whole disk.");
  }
  return lines;
}

}  // namespace dos
