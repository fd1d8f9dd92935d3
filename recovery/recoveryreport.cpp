#include "recovery/recoveryreport.h"

#include "dos/dostext.h"

namespace dos {

namespace {

std::string Extent(uint64_t start, uint64_t sectors, uint8_t type) {
  return "start " + GroupedNumber(start) + ", " + GroupedNumber(sectors) + " sectors, type $" + HexByte(type);
}

std::string ContentText(const FoundLogical& logical) {
  return logical.Content ? FsKindName(*logical.Content) : "not recognised";
}

}  // namespace

std::string RecognisedText(const PlannedPartition& p) {
  const FoundPartition& f = p.Found;
  if (f.Kind == FsKind::Extended) {
    const std::size_t n = f.Logical.size();
    return "extended partition with " + GroupedNumber(n) + (n == 1 ? " logical partition" : " logical partitions");
  }
  std::string text = FsKindName(f.Kind);
  if (f.FromBackup) text += " from its backup boot sector";
  if (f.Sectors < p.Sectors) text += " of " + GroupedNumber(f.Sectors) + " sectors";
  return text;
}

void ReportRecovery(ScanReport& report, const SearchOutcome& outcome, const RecoveryPlan& plan) {
  report.ReportLine(0, "");
  report.ReportLine(0, "Search for lost partitions:");
  report.ReportLine(0, kSeparatorLine);
  for (const PlannedPartition& p : plan.Partitions) {
    const std::string inMbr = p.InMbr ? ", in the MBR" : ", not in the MBR";
    const std::string what = Extent(p.Start, p.Sectors, p.Type) + ", " + RecognisedText(p) + inMbr;
    if (p.Entry != 0) {
      report.ReportLine(2, "Entry " + std::to_string(p.Entry) + ": " + (p.Active ? "active, " : "") + what);
      for (const FoundLogical& logical : p.Found.Logical) {
        report.ReportLine(4, "Logical: " + Extent(logical.Start, logical.Sectors, logical.Type) + ", " +
                                 ContentText(logical));
      }
      if (p.Found.ChainEnded == ChainEnd::AlreadyWalked) {
        report.ReportLine(4, "Partition table at $" + HexLong(p.Found.ChainEndAt) + " already walked: chain ends here");
      } else if (p.Found.ChainEnded == ChainEnd::TooManyTables) {
        report.ReportLine(4, "More than " + std::to_string(kMaxChainTables) + " linked partition tables: chain ends here");
      }
    } else if (p.Why == PlannedPartition::Left::Overlaps) {
      report.ReportLine(2, "Not taken: " + what + ": overlaps the partition at " + GroupedNumber(p.OverlapsStart));
    } else {
      report.ReportLine(2, "Not taken: " + what + ": no entry left");
    }
  }
  for (const uint32_t lba : outcome.ReadErrors) report.ReportReadError(2, lba);
  if (outcome.ReadErrorCount > outcome.ReadErrors.size()) {
    report.ReportLine(2, "and " + GroupedNumber(outcome.ReadErrorCount - outcome.ReadErrors.size()) +
                             " more read errors");
  }
  if (outcome.Interrupted) {
    report.ReportLine(2, "Search interrupted at sector " + GroupedNumber(outcome.SearchedTo) + " of " +
                             GroupedNumber(outcome.DiskSectors) + ": the rest of the disk was not searched");
  }
  const std::size_t n = plan.Partitions.size();
  if (n == 0) {
    report.ReportLine(2, "No partitions found");
  } else {
    report.ReportLine(2, GroupedNumber(n) + (n == 1 ? " partition found, " : " partitions found, ") +
                             GroupedNumber(static_cast<uint64_t>(plan.Entries())) + " of them in the table");
  }
}

}  // namespace dos
