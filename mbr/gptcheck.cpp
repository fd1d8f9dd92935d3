/*
 * Turns a GPT already read off a disk, together with its sector 0, into findings, and findings
 * into sentences. CheckGpt runs a GptChecker once: it judges each copy, compares the two when both
 * are intact, checks the partitions of the intact copy and last the MBR's entries, which it
 * matches against the partitions kept from the step before. A finding carries only kind, severity
 * and arguments, while the wording stays in kTexts. The text functions fetch that template, pass
 * it through the caller's lookup and then fill in the arguments.
 */
#include "mbr/gptcheck.h"

#include <algorithm>
#include <array>

#include "mbr/partitiontypes.h"

namespace mbr {

namespace {

// One row per kind. The placeholders %1, %2, ... follow the order of the arguments given to Add
// for that kind, so a change to either side must be made to both. The text is also the key handed
// to the lookup, so rewording it changes the key.
struct KindText {
  GptFindingKind kind;
  Severity severity;
  const char* text;
};

// ASCII only: the disk tools print them in code page 437.
constexpr KindText kTexts[] = {
    {GptFindingKind::HeaderCrc, Severity::Error,
     "The %1 GUID partition table header at sector %2 has a wrong CRC, so it is damaged and firmware and "
     "operating systems use the other copy, if that is intact."},
    {GptFindingKind::EntriesCrc, Severity::Error,
     "The partition entry array of the %1 GUID partition table (from sector %2) has a wrong CRC, so it is "
     "damaged and firmware and operating systems use the other copy, if that is intact."},
    {GptFindingKind::CopyDamaged, Severity::Error,
     "The %1 GUID partition table at sector %2 is damaged (%3), so only the other copy can be used."},
    {GptFindingKind::CopyMissing, Severity::Error,
     "The %1 GUID partition table is missing at sector %2, so the disk's partitions rest on one copy alone."},
    {GptFindingKind::CopiesDisagree, Severity::Error,
     "The primary and the backup GUID partition tables are both intact but differ (%1), so tools disagree "
     "on what the disk holds."},
    {GptFindingKind::OutsideUsable, Severity::Error,
     "GPT partition %1 covers sectors %2 to %3, outside the usable sectors %4 to %5, so it overlaps the "
     "partition table or does not exist."},
    {GptFindingKind::Overlap, Severity::Error,
     "GPT partitions %1 and %2 share the sectors %3 to %4, so writing to one of them destroys data of the "
     "other."},
    {GptFindingKind::HybridMismatch, Severity::Error,
     "Entry %1 of the hybrid MBR covers sectors %2 to %3, but no partition of the GUID partition table does, "
     "so systems that read the MBR see another partition than those that read the GPT."},
    {GptFindingKind::BackupNotAtEnd, Severity::Warning,
     "The backup GUID partition table lies at sector %1, not at the disk's last sector %2: the disk was "
     "grown or cloned onto a larger one, and its end is not used."},
    {GptFindingKind::ProtectiveNotCovering, Severity::Warning,
     "The protective entry %1 (type $EE) covers sectors %2 to %3, not the whole disk (sectors 1 to %4), so "
     "an MBR-only tool may take the rest for free space."},
    {GptFindingKind::NoProtectiveEntry, Severity::Warning,
     "The disk holds a GUID partition table but its MBR has no protective entry (type $EE), so an MBR-only "
     "tool may take the disk for empty."},
};

// Built from kTexts at compile time, so a new row shows up here without a second list to maintain.
constexpr std::array<GptFindingKind, std::size(kTexts)> kAllKinds = [] {
  std::array<GptFindingKind, std::size(kTexts)> kinds{};
  for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = kTexts[i].kind;
  return kinds;
}();

// The search result is dereferenced without a test, so every GptFindingKind must have a row in
// kTexts.
const KindText& TextOf(GptFindingKind kind) {
  return *std::find_if(std::begin(kTexts), std::end(kTexts), [kind](const KindText& t) { return t.kind == kind; });
}

std::string Number(uint64_t value) { return std::to_string(value); }

// Keeps a reference to the reading and a view of the sector, so both must outlive it. Findings
// pile up in found_, so an object is meant for a single Run.
class GptChecker {
 public:
  GptChecker(const GptReading& gpt, std::span<const uint8_t, kSectorSize> mbr, uint64_t diskSectors)
      : gpt_(gpt), mbr_(mbr), diskSectors_(diskSectors) {}

  std::vector<GptFinding> Run() {
    if (!gpt_.Present()) return found_;
    Copy("primary", gpt_.Primary, gpt_.PrimaryProblem, 1);
    Copy("backup", gpt_.Backup, gpt_.BackupProblem, diskSectors_ - 1);
    const GptCopy* intact = gpt_.Intact();
    if (gpt_.PrimaryProblem == GptProblem::None && gpt_.BackupProblem == GptProblem::None) Compare();
    // Partitions and the backup's place are judged from one intact copy; when both are damaged
    // these checks are skipped. An intact copy has passed the signature test, so its header
    // decodes.
    if (intact) {
      const GptHeader h = *DecodeGptHeader(intact->Header);
      // The primary names the backup in its alternate LBA, while the backup names itself. On a
      // disk grown from 1000 to 2000 sectors the primary still says 999, which is reported against
      // the last sector, 1999.
      const uint64_t backupAt = intact->HeaderLba == 1 ? h.AlternateLba : h.MyLba;
      if (backupAt != diskSectors_ - 1) Add(GptFindingKind::BackupNotAtEnd, {Number(backupAt), Number(diskSectors_ - 1)});
      Partitions(h, GptPartitions(*intact));
    }
    // Must follow Partitions, which fills the list that hybrid entries are matched against.
    Protective(intact);
    // Relies on Severity ordering errors before warnings; the stable sort keeps findings of one
    // level in the order the checks made them.
    std::stable_sort(found_.begin(), found_.end(),
                     [](const GptFinding& a, const GptFinding& b) { return a.Level < b.Level; });
    return found_;
  }

 private:
  void Add(GptFindingKind kind, std::vector<std::string> args) {
    found_.push_back(GptFinding{kind, TextOf(kind).severity, std::move(args)});
  }

  // Gives at most one finding per copy. `place` is where the copy belongs and is used only when no
  // copy was read, which ReadGpt reports as NoSignature; the array CRC case therefore has a copy
  // to take EntriesLba from.
  void Copy(const char* which, const std::optional<GptCopy>& copy, GptProblem problem, uint64_t place) {
    const uint64_t at = copy ? copy->HeaderLba : place;
    switch (problem) {
      case GptProblem::None: return;
      case GptProblem::NoSignature: Add(GptFindingKind::CopyMissing, {which, Number(at)}); return;
      case GptProblem::HeaderCrc: Add(GptFindingKind::HeaderCrc, {which, Number(at)}); return;
      case GptProblem::EntriesCrc: Add(GptFindingKind::EntriesCrc, {which, Number(copy->EntriesLba)}); return;
      default: Add(GptFindingKind::CopyDamaged, {which, Number(at), GptProblemText(problem)}); return;
    }
  }

  // Both intact: the same disk, usable sectors, array and pointing at each other.
  void Compare() {
    const GptHeader p = *DecodeGptHeader(gpt_.Primary->Header);
    const GptHeader b = *DecodeGptHeader(gpt_.Backup->Header);
    const char* what = nullptr;
    // Only the first difference is named. The arrays are compared through their stored CRCs, which
    // is enough because each intact copy's CRC has been checked against its own array. EntriesLba
    // is left out, since the two arrays lie in different places by design.
    if (p.DiskGuid != b.DiskGuid) what = "disk GUID";
    else if (p.FirstUsableLba != b.FirstUsableLba || p.LastUsableLba != b.LastUsableLba) what = "usable sectors";
    else if (p.EntryCount != b.EntryCount || p.EntrySize != b.EntrySize || p.EntriesCrc != b.EntriesCrc)
      what = "partition entries";
    else if (p.AlternateLba != b.MyLba || b.AlternateLba != p.MyLba) what = "where each says the other lies";
    if (what) Add(GptFindingKind::CopiesDisagree, {what});
  }

  // Takes the list by value because it is filtered and sorted here before being kept.
  void Partitions(const GptHeader& h, std::vector<GptPartition> parts) {
    for (const GptPartition& p : parts)
      if (p.FirstLba > p.LastLba || p.FirstLba < h.FirstUsableLba || p.LastLba > h.LastUsableLba)
        Add(GptFindingKind::OutsideUsable, {Number(static_cast<uint64_t>(p.Number)), Number(p.FirstLba), Number(p.LastLba),
                                            Number(h.FirstUsableLba), Number(h.LastUsableLba)});
    // Reversed ranges have been reported above; they leave before the sweep, whose overlap
    // arithmetic needs first <= last.
    std::erase_if(parts, [](const GptPartition& p) { return p.FirstLba > p.LastLba; });
    // In the order of their first sectors, each against the one before it that reaches furthest.
    std::sort(parts.begin(), parts.end(), [](const GptPartition& a, const GptPartition& b) { return a.FirstLba < b.FirstLba; });
    // With ranges 100-500, 200-300 and 400-450, the third does not touch its neighbour but does
    // touch the first. Because the furthest reach stays at 500, the sweep reports 200-300 and then
    // 400-450, both against the first. The pointer refers into `parts`, which must not change
    // during the loop.
    const GptPartition* furthest = nullptr;
    for (const GptPartition& p : parts) {
      if (furthest && furthest->LastLba >= p.FirstLba) {
        const GptPartition& low = furthest->Number < p.Number ? *furthest : p;
        const GptPartition& high = furthest->Number < p.Number ? p : *furthest;
        Add(GptFindingKind::Overlap, {Number(static_cast<uint64_t>(low.Number)), Number(static_cast<uint64_t>(high.Number)),
                                      Number(p.FirstLba), Number(std::min(p.LastLba, furthest->LastLba))});
      }
      if (!furthest || p.LastLba > furthest->LastLba) furthest = &p;
    }
    partitions_ = std::move(parts);
  }

  // The MBR beside the GPT: one $EE entry over the whole disk, or a hybrid
  // whose other entries each mirror a GPT partition.
  void Protective(const GptCopy* intact) {
    // Without the boot signature the sector's entries are not taken for a partition table, so
    // nothing is said about them.
    if (!HasBootSignature(mbr_)) return;
    int protective = 0;
    bool hybrid = false;
    for (int i = 1; i <= kEntryCount; ++i) {
      const PartitionEntry e = PartitionEntry::FromBytes(SectorEntry(mbr_, i));
      // Keeps the first $EE entry; a further one does not make the MBR a hybrid, only an entry of
      // another nonzero type does.
      if (e.PartType == kProtectiveType && protective == 0) protective = i;
      else if (e.PartType != 0 && e.PartType != kProtectiveType) hybrid = true;
    }
    if (protective == 0) {
      Add(GptFindingKind::NoProtectiveEntry, {});
      return;
    }
    if (!hybrid) {
      const PartitionEntry e = PartitionEntry::FromBytes(SectorEntry(mbr_, protective));
      // The entry's sector count has 32 bits, so on a larger disk full coverage means the field's
      // maximum: 5000000000 sectors call for 4294967295, not 4999999999.
      const uint64_t whole = std::min<uint64_t>(diskSectors_ - 1, UINT32_MAX);
      if (e.StartLba != 1 || e.SectorCount != whole)
        Add(GptFindingKind::ProtectiveNotCovering, {Number(static_cast<uint64_t>(protective)), Number(e.StartLba),
                                                    Number(uint64_t{e.StartLba} + e.SectorCount - (e.SectorCount ? 1 : 0)),
                                                    Number(diskSectors_ - 1)});
      return;
    }
    // With no intact copy partitions_ is empty, and every hybrid entry would be reported as a
    // mismatch.
    if (!intact) return;
    for (int i = 1; i <= kEntryCount; ++i) {
      const PartitionEntry e = PartitionEntry::FromBytes(SectorEntry(mbr_, i));
      if (e.PartType == 0 || e.PartType == kProtectiveType || e.SectorCount == 0) continue;
      // Added in 64 bits, so that an entry reaching past sector 4294967295 does not wrap. Entries
      // of zero sectors were skipped above, as they have no last sector.
      const uint64_t last = uint64_t{e.StartLba} + e.SectorCount - 1;
      const bool mirrored = std::any_of(partitions_.begin(), partitions_.end(), [&](const GptPartition& p) {
        return p.FirstLba == e.StartLba && p.LastLba == last;
      });
      if (!mirrored) Add(GptFindingKind::HybridMismatch, {Number(static_cast<uint64_t>(i)), Number(e.StartLba), Number(last)});
    }
  }

  const GptReading& gpt_;
  std::span<const uint8_t, kSectorSize> mbr_;
  uint64_t diskSectors_;
  std::vector<GptPartition> partitions_;
  std::vector<GptFinding> found_;
};

}  // namespace

std::vector<GptFinding> CheckGpt(const GptReading& gpt, std::span<const uint8_t, kSectorSize> mbrSector,
                                 uint64_t diskSectors) {
  // Two headers need distinct sectors 1 and last, which takes three sectors; this also keeps
  // diskSectors - 1 from wrapping on a size of zero.
  if (diskSectors < 3) return {};
  return GptChecker(gpt, mbrSector, diskSectors).Run();
}

const char* GptFindingTemplate(GptFindingKind kind) { return TextOf(kind).text; }

std::span<const GptFindingKind> AllGptFindingKinds() { return kAllKinds; }

// The lookup gets the template with its placeholders still in it, so a catalogue needs one text
// per kind. An empty lookup leaves the English text.
std::string GptFindingText(const GptFinding& finding, const TextLookup& lookup) {
  const char* id = GptFindingTemplate(finding.Kind);
  return FillPlaceholders(lookup ? lookup(id) : std::string(id), finding.Arguments);
}

std::string GptFindingLine(const GptFinding& finding, const TextLookup& lookup) {
  const char* name = SeverityName(finding.Level);
  return (lookup ? lookup(name) : std::string(name)) + ": " + GptFindingText(finding, lookup);
}

}  // namespace mbr
