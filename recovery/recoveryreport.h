// The lines of the search's result, after mirkdale's report: each partition
// found with its start, size, type, what was recognised and whether the
// present MBR already has it; those left out and why; how the search ended.
#pragma once

#include <cstdint>
#include <string>

#include "recovery/recoveryplan.h"
#include "recovery/recoverysearch.h"
#include "scan/scanreport.h"

namespace dos {

void ReportRecovery(ScanReport& report, const SearchOutcome& outcome, const RecoveryPlan& plan);

// What the search recognised in a partition, in words: "FAT16", "NTFS from
// its backup boot sector", "ext4 of 120 000 sectors" (when smaller than the
// partition), "extended partition with 2 logical partitions".
std::string RecognisedText(const PlannedPartition& partition);

}  // namespace dos
