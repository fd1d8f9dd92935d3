// The boot repair file's part of a restore (SCAN.BSR beside SCAN.MBR): the
// line that names the file before the first question, a line for each of its
// sectors left out and why, the one question that names the volumes, the
// sectors to write after the EBRs and the lines after success. Only a whole
// restore takes the file (with /table or /code the disk's boot sectors stay
// as they are), and only with the image it was written with. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vorstal/restoreplan.h"

namespace dos {

struct BootRepairPart {
  std::vector<PlanLine> Intro;         // before the first question
  std::optional<PlanStep> Question;    // after the table's and the chain's questions
  std::vector<CompanionWrite> Writes;  // after the EBRs, in the file's order
  std::vector<PlanLine> Done;          // after "MBR successfully restored!"
};

// The sectors whose present contents the part needs (each record's and its
// backup's); none when the file is not taken.
std::vector<uint64_t> BootRepairSectorsToRead(const RestoreReads& reads);

BootRepairPart PlanBootRepairPart(const RestoreReads& reads);

}  // namespace dos
