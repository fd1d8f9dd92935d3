/*
 * Turns a boot repair file into the lines, the question and the writes of a restore.
 * BootRepairSectorsToRead comes first; the caller reads those sectors into Present, and
 * PlanBootRepairPart then judges the records against them. Both apply the same two tests,
 * Considered and Refusal, so sectors are read only for a file that the plan goes on to use. The
 * plan also needs the chain and the other companions in the same reads, to see which sectors are
 * taken.
 */
#include "vorstal/bootrepairstep.h"

#include <algorithm>
#include <set>
#include <string>

#include "dos/dostext.h"
#include "mbr/imagefingerprint.h"
#include "vorstal/bootrepairplan.h"
#include "vorstal/chainplan.h"

namespace dos {

namespace {

bool Considered(const RestoreReads& r) { return !r.BootRepair.Name.empty() && r.Image && r.Parts.Whole(); }

// Why the file is not taken (the end of a sentence); nullopt when it is. A
// file without a fingerprint (an older one) is taken: each sector is still
// written only while its backup holds its bytes.
std::optional<std::string> Refusal(const RestoreReads& r) {
  if (!r.BootRepair.File) return r.BootRepair.Problem;
  const mbr::ImageFingerprint& recorded = r.BootRepair.File->ImageFingerprint;
  if (recorded != mbr::ImageFingerprint{} && recorded != mbr::FingerprintOf(r.Image->Bytes()))
    return "it was not written with this image";
  return std::nullopt;
}

std::string BootSectorCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " boot sector" : " boot sectors");
}

// "NTFS at sector 2 048, FAT32 at sector 104 448 and exFAT at sector 206 848"
std::string Listed(const std::vector<std::string>& items) {
  // The first item is tested before the last, so a single item gets no separator. With three
  // items, the second gets a comma and the third " and ".
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

std::string SectorOf(uint64_t lba, const std::string& volume) {
  return "Sector " + GroupedNumber(lba) + " (boot sector of the " + volume + ")";
}

}  // namespace

std::vector<uint64_t> BootRepairSectorsToRead(const RestoreReads& r) {
  if (!Considered(r) || Refusal(r)) return {};
  return BootRepairSectors(*r.BootRepair.File);
}

BootRepairPart PlanBootRepairPart(const RestoreReads& r) {
  BootRepairPart part;
  // A file that is not considered gives an empty part without a line, while a refused one gives a
  // line with the reason and nothing to write.
  if (!Considered(r)) return part;
  const std::string& name = r.BootRepair.Name;
  if (const std::optional<std::string> refusal = Refusal(r)) {
    part.Intro.push_back(PlanLine{{"", name, " is not restored: " + *refusal}});
    return part;
  }
  const mbr::BootRepairFile& file = *r.BootRepair.File;
  part.Intro.push_back(
      PlanLine{{"", name, " holds " + BootSectorCount(file.Records.size()) +
                              (file.Records.size() == 1 ? " to put back from its backup" : " to put back from their backups")}});

  // These checks cover the record, its volume and its backup; what the rest of the restore writes
  // and what the BIOS reaches are checked below. The skips are copied so that the reasons found
  // below follow them.
  const BootRepairPlan plan = PlanBootRepairWrites(file, r.Present, r.Drive.DiskSectors);
  std::vector<BootRepairSkip> skipped = plan.Skipped;
  // A sector that the MBR, the chain or another companion writes is never
  // written twice; one that cannot be read cannot be kept for undoing.
  std::set<uint64_t> taken{0};
  // Every record of the chain file counts as taken, even one that no link reaches.
  if (r.Chain.Chain)
    for (const mbr::ChainLink& record : r.Chain.Chain->Records) taken.insert(record.Table);
  for (const CompanionWrite& c : r.Companions) taken.insert(c.Lba);
  std::vector<BootRepairWrite> writes;
  for (const BootRepairWrite& w : plan.Writes) {
    if (taken.count(w.Lba) != 0) {
      skipped.push_back({w.Lba, w.Volume, "the restore writes that sector from another file"});
    } else if (const std::optional<std::string> reach = ReachRefusal(r.Drive, w.Lba)) {
      // The refusal starts with its verb, so "it " completes it, as in "it lies past the disk's
      // last sector (2097151)".
      skipped.push_back({w.Lba, w.Volume, "it " + *reach});
    } else if (r.Present.count(w.Lba) == 0) {
      // PlanBootRepairWrites lets an unreadable target through, so this is where it is stopped.
      skipped.push_back({w.Lba, w.Volume, "it cannot be read, so it cannot be kept for undoing"});
    } else {
      writes.push_back(w);
    }
  }
  for (const BootRepairSkip& s : skipped)
    part.Intro.push_back(PlanLine{{"  " + SectorOf(s.Lba, s.Volume) + " is not written: " + s.Reason}});
  // The skipped records are already explained in Intro; with nothing left to write there is no
  // question to ask.
  if (writes.empty()) return part;

  // Collected anew instead of taken from the plan's Volumes, which may name a volume whose sectors
  // were all dropped above. If the plan has an NTFS and a FAT32 sector and the FAT32 one is taken,
  // the prompt names NTFS alone.
  std::vector<std::string> volumes;
  PlanStep question{PlanStep::Kind::Ask,
                    {PlanLine{{"", name, " would write " + BootSectorCount(writes.size()) + " after the MBR, " +
                                             (writes.size() == 1 ? "from" : "each from") + " its volume's backup:"}}},
                    {},
                    false};
  // One loop fills the question, the writes and the closing lines, so the sectors the user
  // confirms are those written and reported, in the same order.
  for (const BootRepairWrite& w : writes) {
    if (std::find(volumes.begin(), volumes.end(), w.Volume) == volumes.end()) volumes.push_back(w.Volume);
    question.Lines.push_back(PlanLine{{"  " + SectorOf(w.Lba, w.Volume)}});
    part.Writes.push_back(CompanionWrite{w.Lba, w.Sector, SectorRole::BootSector, name});
    part.Done.push_back(PlanLine{{SectorOf(w.Lba, w.Volume) + " restored from ", name, ""}});
  }
  question.Lines.push_back(PlanLine{{"Without a yes nothing is written; /table restores the table without them."}});
  question.Prompt = PlanLine{{"Repair the boot sectors of " + Listed(volumes) + " - Confirm (Y/N): "}};
  part.Question = std::move(question);
  return part;
}

}  // namespace dos
