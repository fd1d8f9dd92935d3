// The lines of the search's result, after mirkdale's report: each partition
// found with its start, size, type, what was recognised and whether the
// present MBR already has it; the logical partitions of the extended entry;
// those left out and why (the first ten, then their count); how the search
// ended; the part of the disk an MBR cannot address; where the boot code
// and disk signature of the recovered table came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recovery/recoveryplan.h"
#include "recovery/recoveryrun.h"
#include "recovery/recoverysearch.h"
#include "scan/scanreport.h"

namespace dos {

// "Not taken" lines of each kind (partitions left out, older file systems)
// shown one by one; the rest of that kind are counted in one line.
inline constexpr std::size_t kListedNotTaken = 10;

void ReportRecovery(ScanReport& report, const SearchOutcome& outcome, const RecoveryPlan& plan);
// The lines above, then what only the whole result knows: the disk beyond
// 2^32 sectors, and where bytes 0 to 445 came from.
void ReportRecovery(ScanReport& report, const RecoveryResult& result);

// What the search recognised in a partition, in words: "FAT16", "NTFS from
// its backup boot sector", "ext4 of 120 000 sectors" (when smaller than the
// partition), "LUKS1 of unrecorded size, up to the next partition",
// "extended partition with 2 logical partitions", "logical partition, FAT32"
// (one a surviving extended boot record lists).
std::string RecognisedText(const PlannedPartition& partition);

}  // namespace dos
