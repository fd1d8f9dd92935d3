/*
 * Turns a finished search and its plan into report lines, in a fixed order. The small helpers
 * build strings, and the two ReportRecovery functions send them to the ScanReport. The overload
 * for a RecoveryResult first runs the one for outcome and plan, which prints partitions, older
 * file systems, read errors and totals. It then adds the lines on disk size, repairs, GUID
 * partition table and boot code, and some of these depend on whether a recovered image may be
 * written. Nothing here changes the outcome or the plan, so both must be complete before the call.
 */
#include "recovery/recoveryreport.h"

#include "dos/dostext.h"

namespace dos {

namespace {

// A count of sectors, and so also the number of the first sector out of reach. The cast comes
// before the shift because shifting a 32-bit 1 by 32 is undefined.
constexpr uint64_t kLbaLimit = uint64_t{1} << 32;

std::string Extent(uint64_t start, uint64_t sectors, uint8_t type) {
  return "start " + GroupedNumber(start) + ", " + GroupedNumber(sectors) + " sectors, type $" + HexByte(type);
}

// Content is empty when no recogniser matched at the start of the logical partition. The type its
// table lists is still shown, through Extent.
std::string ContentText(const FoundLogical& logical) {
  return logical.Content ? FsKindName(*logical.Content) : "not recognised";
}

std::string NotTakenReason(const PlannedPartition& p) {
  switch (p.Why) {
    case PlannedPartition::Left::Overlaps: return "overlaps the partition at " + GroupedNumber(p.OverlapsStart);
    case PlannedPartition::Left::NoRoomForEbr: return "no room for its extended boot record";
    // Serves NoEntryLeft, and would also catch a value newly added to Left until that gets its own
    // case.
    default: return "no entry left";
  }
}

// "Not taken: FAT32 of 4 194 241 sectors: older file system at 63, overwritten by the partitions at 2 048 and 4 196 352"
std::string StaleText(const StaleFileSystem& stale) {
  // Joins the starts as a sentence would: 63, 2048 and 4096 become "63, 2 048 and 4 096". A single
  // start takes the first branch and gets no separator.
  std::string by;
  for (std::size_t i = 0; i < stale.OverwrittenBy.size(); ++i) {
    by += (i == 0 ? "" : i + 1 == stale.OverwrittenBy.size() ? " and " : ", ") + GroupedNumber(stale.OverwrittenBy[i]);
  }
  const std::size_t n = stale.OverwrittenBy.size();
  return std::string("Not taken: ") + FsKindName(stale.Found.Kind) + " of " + GroupedNumber(stale.Found.Sectors) +
         " sectors: older file system at " + GroupedNumber(stale.Found.Start) + ", overwritten by " +
         (n == 1 ? "the partition at " : "the partitions at ") + by;
}

}  // namespace

std::string RecognisedText(const PlannedPartition& p) {
  const FoundPartition& f = p.Found;
  // Tested before anything in Found, since for such a partition the text comes from Listed alone.
  if (p.Listed) return "logical partition, " + ContentText(*p.Listed);
  if (f.Kind == FsKind::Extended) {
    const std::size_t n = f.Logical.size();
    return "extended partition with " + GroupedNumber(n) + (n == 1 ? " logical partition" : " logical partitions");
  }
  std::string text = FsKindName(f.Kind);
  const bool ext = f.Kind == FsKind::Ext2 || f.Kind == FsKind::Ext3 || f.Kind == FsKind::Ext4;
  if (f.FromBackup) text += ext ? " from a backup superblock" : " from its backup boot sector";
  // These two returns come before the size comparison below, because a volume that records no size
  // has no figure of its own to print.
  if (p.Size == PlannedPartition::SizeFrom::NextPartition) return text + " of unrecorded size, up to the next partition";
  if (p.Size == PlannedPartition::SizeFrom::DiskEnd) return text + " of unrecorded size, up to the disk's end";
  // Extent already prints the partition's size, so the file system's size is added only when
  // smaller: 120 000 sectors inside a partition of 125 000 gives "ext4 of 120 000 sectors", equal
  // sizes add nothing.
  if (f.Sectors < p.Sectors) text += " of " + GroupedNumber(f.Sectors) + " sectors";
  return text;
}

void ReportRecovery(ScanReport& report, const SearchOutcome& outcome, const RecoveryPlan& plan) {
  report.ReportLine(0, "");
  report.ReportLine(0, "Search for lost partitions:");
  report.ReportLine(0, kSeparatorLine);
  // Goes up for every partition without an entry, also once the lines stop. With 13 of them, ten
  // are listed and the line after the loop says "and 3 more partitions not taken".
  std::size_t notTaken = 0;
  for (const PlannedPartition& p : plan.Partitions) {
    const std::string inMbr = p.InMbr ? ", in the MBR" : ", not in the MBR";
    const std::string what = Extent(p.Start, p.Sectors, p.Type) + ", " + RecognisedText(p) + inMbr;
    if (p.Entry != 0) {
      report.ReportLine(2, "Entry " + std::to_string(p.Entry) + ": " + (p.Active ? "active, " : "") + what);
      for (const FoundLogical& logical : p.Found.Logical) {
        report.ReportLine(4, "Logical: " + Extent(logical.Start, logical.Sectors, logical.Type) + ", " +
                                 ContentText(logical));
      }
      // Printed below the logical partitions, as it tells why the list stops there. Other values
      // of ChainEnded print nothing.
      if (p.Found.ChainEnded == ChainEnd::AlreadyWalked) {
        report.ReportLine(4, "Partition table at $" + HexLong(p.Found.ChainEndAt) + " already walked: chain ends here");
      } else if (p.Found.ChainEnded == ChainEnd::TooManyTables) {
        report.ReportLine(4, "More than " + std::to_string(kMaxChainTables) + " linked partition tables: chain ends here");
      }
    } else if (++notTaken <= kListedNotTaken) {
      report.ReportLine(2, "Not taken: " + what + ": " + NotTakenReason(p));
    }
  }
  if (notTaken > kListedNotTaken) {
    const std::size_t more = notTaken - kListedNotTaken;
    report.ReportLine(
        2, "and " + GroupedNumber(more) + (more == 1 ? " more partition not taken" : " more partitions not taken"));
  }
  // Older file systems are "Not taken" lines of their own kind, counted the same way.
  for (std::size_t i = 0; i < outcome.Stale.size() && i < kListedNotTaken; ++i)
    report.ReportLine(2, StaleText(outcome.Stale[i]));
  if (outcome.Stale.size() > kListedNotTaken) {
    const std::size_t more = outcome.Stale.size() - kListedNotTaken;
    report.ReportLine(2, "and " + GroupedNumber(more) +
                             (more == 1 ? " more older file system not taken" : " more older file systems not taken"));
  }
  for (const uint32_t lba : outcome.ReadErrors) report.ReportReadError(2, lba);
  // ReadErrors is a capped list while ReadErrorCount counts each distinct unreadable sector, so
  // the difference is what was not listed.
  if (outcome.ReadErrorCount > outcome.ReadErrors.size()) {
    report.ReportLine(2, "and " + GroupedNumber(outcome.ReadErrorCount - outcome.ReadErrors.size()) +
                             " more read errors");
  }
  if (outcome.Interrupted) {
    report.ReportLine(2, "Search interrupted at sector " + GroupedNumber(outcome.SearchedTo) + " of " +
                             GroupedNumber(outcome.DiskSectors) + ": the rest of the disk was not searched");
  }
  const std::size_t n = plan.FoundCount;
  if (n == 0) {
    report.ReportLine(2, "No partitions found");
  } else {
    report.ReportLine(2, GroupedNumber(n) + (n == 1 ? " partition found, " : " partitions found, ") +
                             GroupedNumber(plan.TakenCount) + " of them in the table");
  }
}

void ReportRecovery(ScanReport& report, const RecoveryResult& result) {
  ReportRecovery(report, result.Outcome, result.Plan);
  if (result.DiskSectors > kLbaLimit) {
    // Sectors count from 0, so the last one is the size less 1. A disk of exactly 2^32 sectors
    // does not get here.
    report.ReportLine(2, "Sectors " + GroupedNumber(kLbaLimit) + " to " + GroupedNumber(result.DiskSectors - 1) +
                             " lie beyond the 2^32 sectors an MBR can address: not searched");
  }
  for (const ExtRepairHint& ext : result.Repairs.Ext) {
    // Block number and block size go through std::to_string, not GroupedNumber, so that no digit
    // grouping breaks the command when it is copied.
    report.ReportLine(2, std::string("Primary superblock of the ") + FsKindName(ext.Kind) + " at " +
                             GroupedNumber(ext.Start) + " damaged: repair it with e2fsck -b " +
                             std::to_string(ext.Block) + " -B " + std::to_string(ext.BlockBytes) +
                             " on that partition");
  }
  const std::vector<mbr::BootRepair>& records = result.Repairs.Records;
  // Takes one run of records with the same VolumeStart per turn: starts 63, 63, 63, 2048 give a
  // line of 3 sectors and a line of 1. Records of one volume must therefore be neighbours. Without
  // a wanted image the loop does not run, because its line promises a repair that goes with the
  // recovered table.
  for (std::size_t i = 0; i < records.size() && result.ImageWanted();) {
    std::size_t n = 1;
    while (i + n < records.size() && records[i + n].VolumeStart == records[i].VolumeStart) ++n;
    report.ReportLine(2, std::string("Boot sector of the ") + mbr::RepairedVolumeName(records[i].Kind) + " at " +
                             GroupedNumber(records[i].VolumeStart) + " damaged: its backup (" + GroupedNumber(n) +
                             (n == 1 ? " sector" : " sectors") + ") goes back with the recovered table");
    i += n;
  }
  // Gpt is set even when the plan has no entries, so this line can appear for an empty plan too.
  // One intact copy is enough.
  if (result.Gpt != GptCopies::None) {
    const char* copies = result.Gpt == GptCopies::Both      ? "primary and backup copy intact"
                         : result.Gpt == GptCopies::Primary ? "primary copy intact, backup damaged"
                                                            : "backup copy intact, primary damaged";
    report.ReportLine(2, std::string("GUID partition table on the disk (") + copies +
                             "): no recovered MBR written, which would hide it");
    // Leaves out the boot code lines, which describe a recovered MBR that is not written in this
    // case.
    return;
  }
  // Without entries RecoverPartitionTable returns before it picks a source for the boot area.
  if (result.Plan.Entries() == 0) return;
  // With BootArea::None neither branch prints; the reason is kept in DefaultMbrError.
  if (result.BootFrom == RecoveryResult::BootArea::PresentMbr) {
    report.ReportLine(2, "Boot code and disk signature from the disk");
  } else if (result.BootFrom == RecoveryResult::BootArea::DefaultMbr) {
    report.ReportLine(2, "Boot code and disk signature from Default.mbr");
  }
}

}  // namespace dos
