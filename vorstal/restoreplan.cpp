#include "vorstal/restoreplan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/gptfindings.h"
#include "dos/dostext.h"
#include "mbr/ebrchainfile.h"
#include "mbr/imagefingerprint.h"
#include "mbr/partitiontypes.h"
#include "mbr/tablecheck.h"
#include "vorstal/bootrepairstep.h"
#include "vorstal/chainplan.h"
#include "vorstal/gptplan.h"

namespace dos {

namespace {

constexpr std::size_t kCodeBytes = 440;                 // boot code, before the disk signature
constexpr std::size_t kTableStart = mbr::kTableOffset;  // entries and 0x55 0xAA to the end
constexpr const char* kAnyway = "Restore anyway - Confirm (Y/N): ";

PlanLine Line(std::string text) { return PlanLine{{std::move(text)}}; }
PlanLine Named(std::string before, const std::string& name, std::string after) {
  return PlanLine{{std::move(before), name, std::move(after)}};
}

PlanStep Show(std::vector<PlanLine> lines) { return PlanStep{PlanStep::Kind::Show, std::move(lines), {}, false}; }
PlanStep Stop(std::vector<PlanLine> lines) { return PlanStep{PlanStep::Kind::Stop, std::move(lines), {}, false}; }
PlanStep AskAnyway(std::vector<PlanLine> lines) {
  return PlanStep{PlanStep::Kind::Ask, std::move(lines), Line(kAnyway), false};
}

bool HasProtectiveEntry(const SectorBuffer& sector) {
  for (int k = 1; k <= mbr::kEntryCount; ++k)
    if (mbr::PartitionEntry::FromBytes(mbr::SectorEntry(sector, k)).PartType == mbr::kProtectiveType) return true;
  return false;
}

// The header fields in which the image and the disk differ, both ways:
// "Saved MBR: cylinders 1024, heads 255; Drive 0: cylinders 130, heads 16".
std::string GeometryDifference(const mbr::DiskGeometry& saved, const mbr::DiskGeometry& disk, int16_t index) {
  const struct {
    const char* name;
    uint16_t mbr::DiskGeometry::*field;
  } fields[] = {{"cylinders", &mbr::DiskGeometry::Cylinders},
                {"heads", &mbr::DiskGeometry::Heads},
                {"sectors per track", &mbr::DiskGeometry::SectorsPerTrack},
                {"bytes per sector", &mbr::DiskGeometry::BytesPerSector}};
  std::string image, drive;
  for (const auto& f : fields) {
    if (saved.*f.field == disk.*f.field) continue;
    const std::string comma = image.empty() ? "" : ", ";
    image += comma + f.name + " " + std::to_string(saved.*f.field);
    drive += comma + f.name + " " + std::to_string(disk.*f.field);
  }
  return "Saved MBR: " + image + "; Drive " + IntToText(index, 0) + ": " + drive;
}

std::string SectorCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " sector" : " sectors"); }

// The chain file's part of the plan.
struct ChainPart {
  enum class State { None, Write, Refused } What = State::None;
  bool Undo = false;  // the sectors of an undo file, not a chain
  LinkedChain Linked;  // a chain's: what its links reach
};

// The GPT file's part of the plan: both copies' sectors as writes, or why
// none is written (the restore then stops: the image of a GPT disk without
// its GPT would bring back a protective MBR over nothing).
struct GptPart {
  std::vector<SectorWrite> Writes;
  std::optional<std::string> Refusal;
  std::size_t Partitions = 0;
};

GptPart PlanGptPart(const RestoreReads& r, const std::vector<uint64_t>& chainLbas) {
  GptPart part;
  const auto refuse = [&part](std::string reason) {
    part.Writes.clear();
    part.Refusal = std::move(reason);
    return part;
  };
  if (!r.Gpt.File) return refuse(r.Gpt.Problem);
  // Its sectors lie anywhere on the disk (the backup at the very end), and
  // only the extensions give the disk's size to check the file against.
  if (!r.Drive.Extensions) return refuse("it cannot be restored through this BIOS: it has no Int 13 extensions");
  const GptTarget target{r.Drive.DiskSectors, kSectorBytes, r.Present, r.PresentGpt};
  const GptRestorePlan gpt = PlanGptRestore(*r.Gpt.File, mbr::FingerprintOf(r.Image->Bytes()), target);
  if (gpt.Refusal) return refuse(*gpt.Refusal);
  for (const GptSectorWrite& w : gpt.Writes) {
    // The undo file keeps each replaced sector once: a sector of both would
    // come back as the chain wrote it.
    if (std::find(chainLbas.begin(), chainLbas.end(), w.Lba) != chainLbas.end())
      return refuse("its sector " + std::to_string(w.Lba) + " is also an EBR of the chain file");
    part.Writes.push_back(SectorWrite{w.Lba, w.New, w.Old, SectorRole::Gpt});
  }
  if (chainLbas.size() + part.Writes.size() > mbr::kMaxChainLinks)
    return refuse("its sectors and the chain's are more than an undo file keeps");
  part.Partitions = mbr::GptPartitions(*GptAsRestored(*r.Gpt.File)->Primary).size();
  return part;
}

std::string PartitionCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " partition" : " partitions"); }

// The records of a chain file that no link reaches, which are not written:
// the first ten by their sectors, then how many more.
PlanLine UnlinkedLine(const std::vector<uint64_t>& unlinked, const std::string& chainName) {
  std::string sectors;
  for (std::size_t i = 0; i < unlinked.size() && i < 10; ++i)
    sectors += (i == 0 ? "" : ", ") + std::to_string(unlinked[i]);
  if (unlinked.size() > 10) sectors += " and " + std::to_string(unlinked.size() - 10) + " more";
  return Named(std::string(unlinked.size() == 1 ? "The record of sector " : "The records of sectors ") + sectors +
                   " in ",
               chainName, unlinked.size() == 1 ? " is linked by no EBR and is not written"
                                               : " are linked by no EBR and are not written");
}

}  // namespace

std::string PlanLine::Text() const {
  std::string text;
  for (const std::string& p : Pieces) text += p;
  return text;
}

SectorBuffer ComposeRestoredSector(const SectorBuffer& present, std::span<const uint8_t, kSectorBytes> image,
                                   RestoreParts parts) {
  SectorBuffer sector = present;
  const auto copy = [&](std::size_t from, std::size_t to) {
    std::copy(image.begin() + static_cast<std::ptrdiff_t>(from), image.begin() + static_cast<std::ptrdiff_t>(to),
              sector.begin() + static_cast<std::ptrdiff_t>(from));
  };
  if (parts.Whole()) {
    copy(0, kSectorBytes);
  } else {
    if (parts.Code) copy(0, kCodeBytes);
    if (parts.Table) copy(kTableStart, kSectorBytes);
  }
  return sector;
}

bool HidesGuidPartitionTable(const SectorBuffer& present, const std::optional<SectorBuffer>& lba1,
                             const SectorBuffer& written) {
  // The GPT header begins with its signature "EFI PART"; a sector 1 that
  // cannot be read may hold one.
  const bool gptHeader = !lba1 || std::memcmp(lba1->data(), "EFI PART", 8) == 0;
  return (gptHeader || HasProtectiveEntry(present)) && !HasProtectiveEntry(written);
}

std::string SizeText(uint64_t sectors) {
  const double bytes = static_cast<double>(sectors) * 512.0;
  const auto unit = [bytes](double base, const char* const names[3]) {
    int i = 0;
    double v = bytes / (base * base);
    while (i < 2 && v >= base) {
      v /= base;
      ++i;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", v, names[i]);
    return std::string(text);
  };
  static const char* const kDecimal[3] = {"MB", "GB", "TB"};
  static const char* const kBinary[3] = {"MiB", "GiB", "TiB"};
  return unit(1000.0, kDecimal) + ", " + unit(1024.0, kBinary);
}

std::string DiskLine(const DriveGeometry& drive, const std::string& diskName) {
  return "Drive " + IntToText(drive.Index, 0) + (diskName.empty() ? "" : " is " + diskName) + ": " +
         std::to_string(drive.DiskSectors) + " sectors (" + SizeText(drive.DiskSectors) + ")";
}

std::vector<uint64_t> RestoreSectorsToRead(const RestoreReads& reads) {
  std::vector<uint64_t> lbas;
  // Of a chain of EBRs only the sectors its links reach are written.
  if (const mbr::ChainFile* chain = reads.Chain.Chain ? &*reads.Chain.Chain : nullptr) {
    const bool linksOnly = chain->Kind == mbr::ChainKind::Chain && reads.Image;
    for (const mbr::ChainLink& record : linksOnly ? LinkChain(*chain, reads.Image->Sector()).Written : chain->Records)
      lbas.push_back(record.Table);
  }
  if (reads.Gpt.File)
    for (const uint64_t lba : GptRestoreLbas(*reads.Gpt.File)) lbas.push_back(lba);
  for (const CompanionWrite& c : reads.Companions) lbas.push_back(c.Lba);
  for (const uint64_t lba : BootRepairSectorsToRead(reads)) lbas.push_back(lba);
  return lbas;
}

std::optional<mbr::ChainFile> UndoSectors(const std::vector<SectorWrite>& writes) {
  if (writes.size() <= 1) return std::nullopt;
  mbr::ChainFile undo;
  undo.Kind = mbr::ChainKind::UndoSectors;
  // Restoring the undo file checks its sectors against the sector 0 it holds.
  undo.DiskSignature = mbr::DiskSignatureOf(writes.front().Present);
  for (std::size_t i = 1; i < writes.size(); ++i) undo.Records.push_back(mbr::ChainLink{writes[i].Lba, writes[i].Present});
  return undo;
}

RestorePlan PlanRestore(const RestoreReads& r) {
  RestorePlan plan;
  const DriveGeometry& drive = r.Drive;
  const std::string driveNumber = IntToText(drive.Index, 0);
  const bool judgesTable = r.Image && r.Parts.WritesTable();

  // Before the first question: the disk to be written, the image's findings,
  // the chain file, and a GUID partition table the restore would hide.
  PlanStep intro = Show({Line(DiskLine(drive, r.DiskName))});
  bool tableErrors = false;
  ChainPart chain;
  std::optional<GptPart> gpt;  // with a GPT file beside the image
  const mbr::ChainFile* records = r.Chain.Chain ? &*r.Chain.Chain : nullptr;
  if (judgesTable) {
    const std::optional<uint64_t> biosSectors =
        drive.Extensions && drive.DiskSectors != 0 ? std::optional(drive.DiskSectors) : std::nullopt;
    const std::vector<mbr::Finding> findings = mbr::CheckTable(
        r.Image->Sector(), mbr::DiskFacts{r.Image->Geometry(), biosSectors, mbr::GeometrySource::ImageHeader});
    for (const mbr::Finding& f : findings) intro.Lines.push_back(Line(mbr::FindingLine(f)));
    tableErrors = mbr::HasErrors(findings);
    // The findings of the GPT as it would be written stand with the table's.
    if (r.Gpt.File)
      if (const std::optional<mbr::GptReading> restored = GptAsRestored(*r.Gpt.File)) {
        SectorBuffer sector0;
        std::copy(r.Image->Sector().begin(), r.Image->Sector().end(), sector0.begin());
        for (const std::string& line : GptFindingLines(*restored, sector0, r.Gpt.File->DiskSectors))
          intro.Lines.push_back(Line(line));
      }
    if (!r.Chain.Name.empty()) {
      std::optional<std::string> refusal = std::optional(r.Chain.Problem);
      if (records) {
        refusal = FingerprintRefusal(*records, r.Image->Bytes());
        if (!refusal) refusal = ChainRefusal(*records, r.Image->Sector(), drive);
      }
      chain.Undo = records && records->Kind == mbr::ChainKind::UndoSectors;
      // A chain of EBRs is written as far as its links reach, or not at all.
      if (!refusal && !chain.Undo) {
        chain.Linked = LinkChain(*records, r.Image->Sector());
        refusal = chain.Linked.Stop;
      }
      if (refusal) {
        chain.What = ChainPart::State::Refused;
        intro.Lines.push_back(Named("", r.Chain.Name, " is not restored: " + *refusal));
      } else if (chain.Undo) {
        chain.What = ChainPart::State::Write;
        intro.Lines.push_back(Named("", r.Chain.Name,
                                    " holds " + SectorCount(records->Records.size()) +
                                        " that a restore replaced, written back after the MBR"));
      } else {
        chain.What = ChainPart::State::Write;
        intro.Lines.push_back(Named("", r.Chain.Name,
                                    " holds the chain of " + LogicalPartitionCount(chain.Linked.Logical) + " (" +
                                        SectorCount(chain.Linked.Written.size()) + "), restored after the MBR"));
        if (!chain.Linked.Unlinked.empty()) intro.Lines.push_back(UnlinkedLine(chain.Linked.Unlinked, r.Chain.Name));
      }
    }
    if (!r.Gpt.Name.empty()) {
      std::vector<uint64_t> chainLbas;
      if (chain.What == ChainPart::State::Write)
        for (const mbr::ChainLink& record : records->Records) chainLbas.push_back(record.Table);
      gpt = PlanGptPart(r, chainLbas);
      intro.Lines.push_back(gpt->Refusal ? Named("", r.Gpt.Name, " is not restored: " + *gpt->Refusal)
                                         : Named("", r.Gpt.Name,
                                                 " holds the GUID partition table with " +
                                                     PartitionCount(gpt->Partitions) + " (" +
                                                     SectorCount(gpt->Writes.size()) + "), restored after the MBR"));
    }
  }
  const BootRepairPart bootRepair = PlanBootRepairPart(r);
  intro.Lines.insert(intro.Lines.end(), bootRepair.Intro.begin(), bootRepair.Intro.end());
  std::optional<SectorBuffer> written;
  if (r.Image && r.PresentMbr) written = ComposeRestoredSector(*r.PresentMbr, r.Image->Sector(), r.Parts);
  // The GPT guard stands for an image without its GPT: with the GPT file
  // written, the table is restored, not hidden.
  bool hidesGpt = false;
  if (judgesTable && written && !(gpt && !gpt->Refusal) && HidesGuidPartitionTable(*r.PresentMbr, r.SectorOne, *written)) {
    hidesGpt = true;
    intro.Lines.push_back(Line(r.SectorOne || HasProtectiveEntry(*r.PresentMbr)
                                   ? "Drive " + driveNumber + " holds a GUID partition table, which the saved MBR would hide!"
                                   : "Sector 1 of drive " + driveNumber +
                                         " cannot be read: it may hold a GUID partition table, which the saved MBR "
                                         "would hide!"));
  }
  plan.Steps.push_back(std::move(intro));

  // Some names ("X.UND.MBR") give an undo file the name of a file restored
  // from; replacing it would lose the very backup being restored.
  if (r.UndoClash) {
    plan.Steps.push_back(Stop({PlanLine{{"", r.ImageName, " cannot be restored under this name: its undo file ",
                                         r.UndoClash->first, " would replace ", r.UndoClash->second,
                                         "; nothing was written!"}}}));
    return plan;
  }
  if (gpt && gpt->Refusal) {
    plan.Steps.push_back(Stop({PlanLine{{"", r.ImageName, " is not restored without the GUID partition table of ",
                                         r.Gpt.Name, "; nothing was written!"}}}));
    return plan;
  }
  plan.Steps.push_back(
      PlanStep{PlanStep::Kind::Ask, {}, Named("Restore MBR to ", r.ImageName, " - Confirm (Y/N):"), true});
  // Without the image there is nothing more: its read error follows the answer.
  if (!r.Image) return plan;
  plan.CheckedFiles.push_back(r.ImageName);
  if (chain.What == ChainPart::State::Write) plan.CheckedFiles.push_back(r.Chain.Name);
  if (gpt) plan.CheckedFiles.push_back(r.Gpt.Name);
  if (!bootRepair.Writes.empty()) plan.CheckedFiles.push_back(r.BootRepair.Name);

  // The GUID partition table's question first: its line stood last before the first one.
  if (hidesGpt) plan.Steps.push_back(AskAnyway({}));
  if (tableErrors) plan.Steps.push_back(AskAnyway({Line("The partition table of the saved MBR has errors!")}));
  if (r.Parts.WritesTable()) {
    const auto expected = mbr::EncodeGeometry(drive.Geometry);
    if (!std::equal(expected.begin(), expected.end(), r.Image->Bytes().begin()))
      plan.Steps.push_back(AskAnyway(
          {Line("The saved MBR does not match the characteristics of Drive " + driveNumber + "!"),
           Line(GeometryDifference(r.Image->Geometry(), drive.Geometry, drive.Index))}));
  }
  const auto onlyTheMbr = [&] {
    return Named(chain.Undo ? "Only the MBR would be restored, without the sectors of "
                            : "Only the MBR would be restored, without the logical partitions of ",
                 r.Chain.Name, "!");
  };
  if (chain.What == ChainPart::State::Refused) plan.Steps.push_back(AskAnyway({onlyTheMbr()}));
  // Without the present sector there is neither a part to keep nor an undo file.
  if (!written) {
    plan.Steps.push_back(Stop({Line("Error reading boot sector")}));
    return plan;
  }
  plan.Writes.push_back(SectorWrite{0, *written, *r.PresentMbr, SectorRole::Mbr});

  // The chain's sectors as they are now, for the undo file. Nothing of the
  // chain is written when one cannot be kept, and an EBR's place that holds
  // anything but zeros or an EBR is asked about.
  if (chain.What == ChainPart::State::Write) {
    std::vector<SectorWrite> chainWrites;
    std::string data;
    bool unreadable = false;
    for (const mbr::ChainLink& record : chain.Undo ? records->Records : chain.Linked.Written) {
      const auto present = r.Present.find(record.Table);
      if (present == r.Present.end()) {
        plan.Steps.push_back(AskAnyway({Line("Sector " + std::to_string(record.Table) + " of drive " + driveNumber +
                                             " cannot be read, so it cannot be kept for undoing!"),
                                        onlyTheMbr()}));
        unreadable = true;
        break;
      }
      if (!chain.Undo && ClassifyPresent(present->second) == PresentContent::Data && present->second != record.Sector)
        data += (data.empty() ? "" : ", ") + std::to_string(record.Table);
      chainWrites.push_back(
          SectorWrite{record.Table, record.Sector, present->second, chain.Undo ? SectorRole::Kept : SectorRole::Ebr});
    }
    if (!unreadable) {
      if (!data.empty())
        plan.Steps.push_back(AskAnyway({Named("Drive " + driveNumber + " holds data that is no EBR in sector" +
                                                  (data.find(',') == std::string::npos ? " " : "s ") + data + ", which ",
                                              r.Chain.Name, " would overwrite!")}));
      plan.Writes.insert(plan.Writes.end(), chainWrites.begin(), chainWrites.end());
      plan.Done.push_back(
          chain.Undo ? Named(SectorCount(chainWrites.size()) + " restored from ", r.Chain.Name, "")
                     : Named(LogicalPartitionCount(chain.Linked.Logical) + " restored from ", r.Chain.Name, ""));
    }
  }

  if (gpt) {
    plan.Writes.insert(plan.Writes.end(), gpt->Writes.begin(), gpt->Writes.end());
    plan.Done.push_back(Named("GUID partition table with " + PartitionCount(gpt->Partitions) + " restored from ",
                              r.Gpt.Name, ""));
  }
  // The boot sectors to repair: asked about once, after the table's questions.
  if (bootRepair.Question) plan.Steps.push_back(*bootRepair.Question);
  std::vector<CompanionWrite> companions = r.Companions;
  companions.insert(companions.end(), bootRepair.Writes.begin(), bootRepair.Writes.end());

  // Further companions: each sector where this BIOS reaches it and with its
  // present contents read, or the restore stops before writing.
  for (const CompanionWrite& c : companions) {
    const std::string at = "Sector " + std::to_string(c.Lba) + " of ";
    if (const std::optional<std::string> reach = ReachRefusal(drive, c.Lba)) {
      plan.Steps.push_back(Stop({Named(at, c.Source, " " + *reach + "; nothing was written!")}));
      return plan;
    }
    const auto present = r.Present.find(c.Lba);
    if (present == r.Present.end()) {
      plan.Steps.push_back(Stop({Named(at, c.Source, " cannot be read, so it cannot be kept for undoing; nothing was written!")}));
      return plan;
    }
    plan.Writes.push_back(SectorWrite{c.Lba, c.Bytes, present->second, c.Role});
  }
  plan.Done.insert(plan.Done.end(), bootRepair.Done.begin(), bootRepair.Done.end());
  return plan;
}

}  // namespace dos
