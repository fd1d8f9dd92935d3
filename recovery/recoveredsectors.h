// The sectors of the recovered table: sector 0 with the entries, and the
// extended boot records of its chain, freshly built, for the chain file
// beside the recovered image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bios/biosdisk.h"
#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"
#include "recovery/recoveryplan.h"

namespace dos {

// The recovered MBR: bytes 0 to 445 (boot code, disk signature) from
// `bootArea`, the taken entries in the order of their start (or at their
// numbers in the present MBR, see PlanRecoveredTable), the signature. The
// CHS addresses follow the image codec's rules; an entry the present MBR
// has (PresentBytes) is kept as it is there.
SectorBuffer RecoveredMbr(const RecoveryPlan& plan, const mbr::DiskGeometry& geometry,
                          std::span<const uint8_t, mbr::kTableOffset> bootArea);

// The chain of the plan's extended entry, one EBR for each logical partition
// in chain order, laid out as partitioning tools write them: entry 1 the
// logical partition (from its EBR), entry 2 the link to the next EBR (type
// $05, from the extended partition's start, spanning the next EBR and its
// partition); boot code zero, the signature. An entry of a surviving EBR that
// says the same (type, LBAs) is kept as it is on the disk. nullopt without an extended entry.
// `diskSignature` is that of the recovered sector 0 the chain belongs to.
std::optional<mbr::ChainFile> RecoveredChain(const RecoveryPlan& plan, const mbr::DiskGeometry& geometry,
                                             uint32_t diskSignature);

}  // namespace dos
