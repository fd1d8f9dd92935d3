/*
 * Turns the callbacks of a disk scan into one JSON document that is written while the run goes on.
 * The helpers build bounded values as json trees, while the class opens and closes the long
 * containers on the stream itself. Since a stream can't go back, whatever is known too early waits
 * in a field: the geometry until its total, a step until its result, followed chain entries until
 * the walk ends, read errors until the end. Members after the scan first close it, which also
 * writes any geometry, MBR or scan member still owed. Finish or Abort then completes the root
 * object.
 */
#include "mirkdale/jsonoutput.h"

#include <algorithm>

#include "dos/cp437.h"
#include "mbr/partitiontypes.h"
#include "mbr/tablecheck.h"
#include "recovery/fsrecognition.h"
#include "scan/scanreport.h"

namespace dos {

using json = nlohmann::ordered_json;

namespace {

json GeometryJson(const mbr::DiskGeometry& g) {
  return json{{"cylinders", g.Cylinders}, {"heads", g.Heads}, {"sectors_per_track", g.SectorsPerTrack}};
}

// The address as the entry's three bytes hold it.
json ChsJson(uint8_t head, uint8_t sectorCyl, uint8_t cylLow) {
  // On disk the sector shares its byte with the cylinder's two high bits, so the mask keeps the
  // low six: a byte of 0xC1 gives sector 1, and its 0xC0 belongs to the cylinder.
  return json{{"cylinder", mbr::ChsCylinder(sectorCyl, cylLow)}, {"head", head}, {"sector", sectorCyl & 0x3F}};
}

// Used for MBR entries and for the tables of a chain alike. Only 0x80 counts as active, and the
// raw byte stands beside it: 0x81 gives active false and boot_indicator 129.
json EntryJson(int number, const mbr::PartitionEntry& e) {
  return json{{"number", number},
              {"active", e.BootIndicator == 0x80},
              {"boot_indicator", e.BootIndicator},
              {"type", e.PartType},
              {"start_lba", e.StartLba},
              {"sectors", e.SectorCount},
              {"start_chs", ChsJson(e.StartHead, e.StartSectorCyl, e.StartCylLow)},
              {"end_chs", ChsJson(e.EndHead, e.EndSectorCyl, e.EndCylLow)}};
}

mbr::PartitionEntry EntryOf(const SectorBuffer& s, int i) {
  // Callers count entries from 0, SectorEntry from 1.
  return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(s, i + 1));
}

// With `fat` false the members from number_of_fats on are left out altogether, not written as
// null. The ordered json keeps insertion order, so for FAT they follow the common ones.
json BootSectorJson(const SectorBuffer& s, bool fat) {
  const BootSectorFields f = ReadBootSectorFields(s);
  json j{{"oem_id", Cp437ToUtf8(f.Oem)},
         {"media_descriptor", f.Media},
         {"bytes_per_sector", f.BytesPerSector},
         {"sectors_per_cluster", f.SectorsPerCluster},
         {"sectors_per_track", f.SectorsPerTrack},
         {"heads", f.Heads},
         {"total_sectors", f.Total},
         {"sectors_per_fat", f.SectorsPerFat}};
  if (fat) {
    j["number_of_fats"] = f.Fats;
    j["bios_drive"] = f.Drive;
    j["serial_number"] = f.Serial;
    j["volume_label"] = Cp437ToUtf8(f.Label);
    j["system_identifier"] = Cp437ToUtf8(f.System);
  }
  return j;
}

const char* ScannedKindName(ScannedKind kind) {
  switch (kind) {
    case ScannedKind::NoBootSector: return "no_boot_sector";
    case ScannedKind::Fat: return "fat";
    case ScannedKind::Extended: return "extended";
    case ScannedKind::Unknown: return "unknown";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "unknown";
}

// What the chain walk took a followed entry's sector for.
const char* ChainFoundName(const ChainEvent& e) {
  // Tested first: without a boot sector the kind in Found is not looked at.
  if (!e.BootSector) return "no_boot_sector";
  switch (e.Found) {
    case mbr::TypeKind::Fat: return "fat";
    case mbr::TypeKind::Extended: return "extended";
    case mbr::TypeKind::Ntfs: return "ntfs";
    case mbr::TypeKind::Linux: return "linux";
    case mbr::TypeKind::Other: break;
  }
  return "unknown";
}

// Gives a file that was not written as null, so that a reader needn't tell an empty name from a
// real one.
json OrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json FindingsJson(const std::vector<mbr::Finding>& findings, std::optional<uint64_t> diskSectors) {
  json list = json::array();
  for (const mbr::Finding& f : findings) {
    std::string severity = mbr::SeverityName(f.Level);
    // Setting bit 0x20 turns an ASCII capital into its small letter ('E' 0x45 becomes 'e' 0x65)
    // and leaves small letters as they are. It holds for letters only, so severity names must stay
    // plain ASCII words.
    for (char& c : severity) c = static_cast<char>(c | 0x20);  // "error", "warning", "note"
    list.push_back(json{{"severity", severity}, {"entries", f.Entries}, {"text", mbr::FindingText(f)}});
  }
  return json{{"disk_sectors", diskSectors ? json(*diskSectors) : json(nullptr)}, {"findings", list}};
}

// Lists every planned partition, whether it got a table entry or not. `imageWritten` comes from
// the caller, because the result itself is the same before and after the image is saved.
json RecoveryJson(const RecoveryResult& r, bool imageWritten) {
  const SearchOutcome& o = r.Outcome;
  json partitions = json::array();
  for (const PlannedPartition& p : r.Plan.Partitions) {
    // Gathered for each partition, but put into the document only for an extended one, further
    // down.
    json logical = json::array();
    for (const FoundLogical& l : p.Found.Logical) {
      logical.push_back(json{{"table", l.Table},
                             {"start", l.Start},
                             {"sectors", l.Sectors},
                             {"type", l.Type},
                             {"recognised", l.Content ? json(FsKindName(*l.Content)) : json(nullptr)}});
    }
    json j{{"start", p.Start},
           {"sectors", p.Sectors},
           {"type", p.Type},
           {"recognised", FsKindName(p.Found.Kind)},
           {"file_system_sectors", p.Found.Sectors},
           {"from_backup", p.Found.FromBackup},
           {"in_mbr", p.InMbr},
           {"active", p.Active},
           {"entry", p.Entry != 0 ? json(p.Entry) : json(nullptr)}};
    // Entry 0 means the partition got no place in the table; its "entry" is then null and the
    // reason follows. Why is read only in this case.
    if (p.Entry == 0) {
      j["not_taken_because"] = p.Why == PlannedPartition::Left::Overlaps       ? "overlaps"
                               : p.Why == PlannedPartition::Left::NoRoomForEbr ? "no_room_for_ebr"
                                                                               : "no_entry_left";
      if (p.Why == PlannedPartition::Left::Overlaps) j["overlaps_start"] = p.OverlapsStart;
    }
    // An extended partition gets its "logical" member even when the list is empty, together with
    // how its chain ended.
    if (p.Found.Kind == FsKind::Extended) {
      j["logical"] = logical;
      j["chain_end"] = p.Found.ChainEnded == ChainEnd::Complete        ? "complete"
                       : p.Found.ChainEnded == ChainEnd::AlreadyWalked ? "already_walked"
                                                                      : "too_many_tables";
    }
    partitions.push_back(j);
  }
  // File systems of an older layout, overwritten by the partitions found inside them.
  json stale = json::array();
  for (const StaleFileSystem& f : o.Stale) {
    stale.push_back(json{{"start", f.Found.Start},
                         {"sectors", f.Found.Sectors},
                         {"recognised", FsKindName(f.Found.Kind)},
                         {"overwritten_by", f.OverwrittenBy}});
  }
  // Stays null when the boot code came from neither place. The test at "boot_code_from" is needed,
  // since a json string can't be built from a null pointer.
  const char* bootFrom = r.BootFrom == RecoveryResult::BootArea::PresentMbr   ? "present_mbr"
                         : r.BootFrom == RecoveryResult::BootArea::DefaultMbr ? "default_mbr"
                                                                              : nullptr;
  return json{{"interrupted", o.Interrupted},
              {"searched_to", o.SearchedTo},
              {"disk_sectors", o.DiskSectors},
              {"reads", o.Reads},
              {"read_errors", o.ReadErrorCount},
              {"partitions", partitions},
              {"entries", r.Plan.Entries()},
              {"image_written", imageWritten},
              {"boot_code_from", bootFrom ? json(bootFrom) : json(nullptr)},
              {"stale", stale},
              // the disk's whole size: beyond 2^32 sectors an MBR addresses nothing, so nothing is searched
              {"total_sectors", r.DiskSectors}};
}

json PartitionJson(const mbr::LogicalPartition& p, bool active) {
  // Null for a type without a name, hence the test before it is made a json string.
  const char* name = mbr::PartitionTypeName(p.Type);
  return json{{"number", p.Number},       {"active", active}, {"table", p.Table},
              {"start", p.Start},         {"sectors", p.Sectors}, {"type", p.Type},
              {"name", name ? json(name) : json(nullptr)}};
}

}  // namespace

// The root object opened here stays open for the whole run; Finish or Abort closes it.
JsonOutput::JsonOutput(int fd, int16_t disk, const std::string& version) : out_(fd) {
  out_.OpenObject();
  out_.Member("program", "mirkdale");
  out_.Member("version", version);
  out_.Member("disk", disk);
  out_.Member("drive", DriveNumber(disk));
}

// A good result is held back, because total_sectors belongs inside the geometry member and comes
// later through Total. A failed one is not held, so WriteGeometry stays silent and GeometryFailed
// writes the member instead.
void JsonOutput::Geometry(const GeometryResult& result) {
  out_.Member("extensions", result.Drive.Extensions);
  if (result.Status == GeometryStatus::Ok) geometry_ = result;
}

void JsonOutput::GeometryFailed(const std::string& error) {
  out_.Member("error", error);
  out_.Member("geometry", nullptr);
}

// Writes the held geometry at most once: the first of Total, Mbr and OpenScan to get here wins,
// and the reset makes later calls do nothing. If Total was not first, total_sectors is null.
void JsonOutput::WriteGeometry(std::optional<int32_t> total) {
  if (!geometry_) return;
  const DriveGeometry& d = geometry_->Drive;
  out_.Member("error", nullptr);
  // The physical geometry and the BIOS total are given only for a drive with extensions; otherwise
  // they are null, not zero.
  out_.Member("geometry", json{{"physical", d.Extensions ? GeometryJson(d.Physical) : json(nullptr)},
                               {"logical", GeometryJson(d.Geometry)},
                               {"bios_total_sectors", d.Extensions ? json(d.TotalSectors) : json(nullptr)},
                               {"total_sectors", total ? json(*total) : json(nullptr)}});
  geometry_.reset();
}

void JsonOutput::Total(int32_t total) { WriteGeometry(total); }

void JsonOutput::Mbr(const SectorBuffer& sector) {
  WriteGeometry(std::nullopt);
  json entries = json::array();
  for (int i = 0; i < mbr::kEntryCount; ++i) {
    json e = EntryJson(i + 1, EntryOf(sector, i));
    // In the MBR the start field counts from the beginning of the disk, so it is the partition's
    // address as it stands. Tables of a chain hold relative starts and go through EntryJson
    // without this member.
    e["start"] = EntryOf(sector, i).StartLba;
    entries.push_back(e);
  }
  out_.Member("mbr", json{{"signature", mbr::HasBootSignature(sector)},
                          {"disk_signature", mbr::GetLe32(&sector[440])},
                          {"entries", entries}});
  // Keeps OpenScan from adding a second, null "mbr".
  mbrWritten_ = true;
}

// May be called before every step: it acts only once. It first writes what must stand before the
// scan, so a run without an MBR still has "mbr": null ahead of the array.
void JsonOutput::OpenScan() {
  if (scanOpen_ || scanClosed_) return;
  WriteGeometry(std::nullopt);
  if (!mbrWritten_) out_.Member("mbr", nullptr);
  mbrWritten_ = true;
  out_.OpenArray("scan");
  scanOpen_ = true;
}

// Each member that follows the scan calls this first; otherwise it would land inside the scan
// array or an open step. Calls after the first return at once.
void JsonOutput::CloseScan() {
  if (scanClosed_) return;
  OpenScan();  // an empty array where the run never got to the scan
  // Only a step with an open chain has put anything into the stream. CloseChainStep ends the chain
  // object, the next Close the step, and the one after this block the array, from the inside out.
  if (step_ && step_->ChainOpen) {
    // the run ended inside a walk: what it walked is written, the step closed
    CloseChainStep();
    out_.Close();
  }
  step_.reset();
  out_.Close();
  scanOpen_ = false;
  scanClosed_ = true;
}

void JsonOutput::Step(int step, uint32_t lba, const SectorBuffer* sector) {
  OpenScan();
  // A null sector means the read failed. The step is complete at once, so it is written without
  // waiting for StepFound, and its address is kept for read_errors.
  if (!sector) {
    readErrors_.emplace_back(lba, "scan");
    out_.Element(json{{"step", step}, {"lba", lba}, {"read", false}});
    return;
  }
  // kept until StepFound tells what it was
  step_ = PendingStep{step, lba, *sector};
}

// Leaves three containers open: the step, its chain and the tables array. Needs a pending step;
// CloseChainStep relies on this nesting.
void JsonOutput::OpenChainStep() {
  out_.OpenObject();
  out_.Member("step", step_->Number);
  out_.Member("lba", step_->Lba);
  out_.Member("read", true);
  out_.OpenObject("chain");
  out_.OpenArray("tables");
  step_->ChainOpen = true;
}

// Expects the tables array to be the innermost open container. On return the step object is still
// open, so that the caller can add members to it or close it.
void JsonOutput::CloseChainStep() {
  out_.Close();  // the tables
  out_.OpenArray("partitions");
  // BootSectorJson takes a whole sector but reads only its first part. One zeroed buffer serves
  // all entries, as each head overwrites the same 96 bytes.
  SectorBuffer boot{};
  for (const Followed& f : followed_) {
    json p{{"table", f.Table}, {"start", f.Start}, {"sectors", f.Sectors},
           {"type", f.Type},   {"link", f.Link},   {"read", f.Read}};
    if (f.Found) p["found"] = f.Found;
    // Set only for entries that were read, so Found is not null in the comparison below. An NTFS
    // head gets the shorter list of fields.
    if (f.Boot >= 0) {
      const BootHead& head = bootHeads_[static_cast<std::size_t>(f.Boot)];
      std::copy(head.begin(), head.end(), boot.begin());
      p["boot_sector"] = BootSectorJson(boot, std::string_view(f.Found) == "fat");
    }
    out_.Element(p);
  }
  out_.Close();
  out_.Member("end", chainEnd_);
  // Only a chain that ran into a table already walked has an address to name.
  if (chainEndAt_) out_.Member("end_at", *chainEndAt_);
  out_.Close();  // the chain
  followed_.clear();
  followed_.shrink_to_fit();
  bootHeads_.clear();
  // Back to the default for the next walk; only the two stop events in Chain set another end.
  chainEnd_ = "complete";
  chainEndAt_.reset();
}

void JsonOutput::Chain(const ChainEvent& e) {
  if (!step_) return;  // walks come only from scan steps
  // The first event of a walk opens the step, so a step without a walk never gets a "chain"
  // member.
  if (!step_->ChainOpen) OpenChainStep();
  switch (e.Kind) {
    case ChainEvent::What::Table: {
      json entries = json::array();
      for (int i = 0; i < mbr::kEntryCount; ++i)
        entries.push_back(EntryJson(i + 1, (*e.Entries)[static_cast<std::size_t>(i)]));
      // Goes straight into the open tables array. Followed entries can't, as their array may open
      // only after this one is closed; they wait in followed_.
      out_.Element(json{{"lba", e.Table}, {"depth", e.Depth}, {"entries", entries}});
      break;
    }
    case ChainEvent::What::Entry: {
      // Starts as unread with no boot sector: null for Found and -1 for Boot, both replaced below
      // where they apply.
      Followed f{e.Table, e.At, e.Entry.SectorCount, e.Entry.PartType, e.Link, e.Read, nullptr, -1};
      if (e.Read) {
        f.Found = ChainFoundName(e);
        // the boot sector's fields follow for the kinds the report lists them for
        if (e.BootSector && (e.Found == mbr::TypeKind::Fat || e.Found == mbr::TypeKind::Ntfs)) {
          BootHead head{};
          std::copy(e.Sector->begin(), e.Sector->begin() + head.size(), head.begin());
          // The index is taken before the push, so the first head gets 0. An index stays good when
          // the vector grows and moves its elements, where a pointer would not.
          f.Boot = static_cast<int32_t>(bootHeads_.size());
          bootHeads_.push_back(head);
        }
      } else {
        readErrors_.emplace_back(e.At, "chain");
      }
      followed_.push_back(f);
      break;
    }
    case ChainEvent::What::AlreadyWalked:
      chainEnd_ = "already_walked";
      chainEndAt_ = e.At;
      break;
    case ChainEvent::What::TooManyTables:
      chainEnd_ = "too_many_tables";
      break;
  }
}

// Ends the pending step in one of two ways: a step with a chain is already half in the stream and
// gets its last members there, while any other is written whole from the sector kept. Does nothing
// when no step is pending, as after a failed read.
void JsonOutput::StepFound(ScannedKind kind, int32_t next) {
  if (!step_) return;
  if (step_->ChainOpen) {
    CloseChainStep();
    out_.Member("found", ScannedKindName(kind));
    out_.Member("next", next);
    out_.Close();  // the step
  } else {
    json s{{"step", step_->Number}, {"lba", step_->Lba}, {"read", true}};
    if (kind == ScannedKind::Fat) s["boot_sector"] = BootSectorJson(step_->Sector, true);
    s["found"] = ScannedKindName(kind);
    s["next"] = next;
    out_.Element(s);
  }
  step_.reset();
}

void JsonOutput::TableCheck(const SectorBuffer& mbrSector, const DriveGeometry& drive,
                            std::optional<uint64_t> diskSectors) {
  CloseScan();
  out_.Member("check", FindingsJson(mbr::CheckTable(mbrSector, mbr::DiskFacts{drive.Geometry, diskSectors}),
                                    diskSectors));
}

void JsonOutput::Table(const TableView& view) {
  CloseScan();
  out_.OpenObject("table");
  out_.Member("extended_entry", view.Extended ? json(*view.Extended) : json(nullptr));
  out_.OpenArray("partitions");
  // Primary and logical partitions share one array, primaries first; logical ones are never marked
  // active.
  for (const PrimaryPartition& p : view.Primary) out_.Element(PartitionJson(p.Partition, p.Active));
  for (const mbr::LogicalPartition& p : view.Logical) out_.Element(PartitionJson(p, false));
  out_.Close();
  out_.Member("chain_end", view.Extended ? json(ChainStopName(view.ChainStop)) : json(nullptr));
  out_.Member("chain_end_at", view.ChainStop != mbr::ChainStop::End ? json(view.ChainStopAt) : json(nullptr));
  out_.Member("scan_start", view.ScanStart);
  out_.Close();
}

void JsonOutput::Gpt(const GptView& view) {
  CloseScan();
  out_.Member("gpt", GptViewJson(view));
}

void JsonOutput::WriteRecovery(const RecoveryResult& recovery, bool imageWritten) {
  CloseScan();
  // Search errors join those of the scan here and are written with them by WriteEnd.
  for (const uint32_t lba : recovery.Outcome.ReadErrors) readErrors_.emplace_back(lba, "search");
  out_.Member("recovery", RecoveryJson(recovery, imageWritten));
  recoveryWritten_ = true;
}

void JsonOutput::RecoveredImage(const RecoveryResult& recovery, const std::string& name) {
  // With a name given, the image is still to be written, so the member waits for
  // RecoveredImageSaved. An empty name means that no image will follow. Either way "recovery" is
  // written once, with the right image_written.
  if (name.empty()) WriteRecovery(recovery, false);
}

void JsonOutput::RecoveredImageSaved(const RecoveryResult& recovery, const std::string&) {
  WriteRecovery(recovery, true);
}

void JsonOutput::GptRepaired(const GptRepair& repair, const std::string& image, const std::string& gptFile) {
  CloseScan();
  out_.Member("gpt_repair", json{{"from", repair.From == GptRepair::Used::Primary ? "primary" : "backup"},
                                 {"from_lba", repair.FromLba},
                                 {"damage", mbr::GptProblemText(repair.Damage)},
                                 {"image", image},
                                 {"gpt_file", gptFile}});
}

// The common end of Finish and Abort. Through CloseScan it also supplies the members a short run
// never reached: one that ends right after the geometry still gets "mbr": null and an empty scan.
void JsonOutput::WriteEnd() {
  CloseScan();
  out_.OpenArray("read_errors");
  for (const auto& [lba, during] : readErrors_) out_.Element(json{{"lba", lba}, {"during", during}});
  out_.Close();
}

int JsonOutput::Finish(const RunFiles& files) {
  WriteEnd();
  out_.Member("files", json{{"binary", files.Binary},
                            {"protocol", OrNull(files.Protocol)},
                            {"recovered_image", OrNull(files.RecoveredImage)},
                            {"recovered_chain", OrNull(files.RecoveredChain)}});
  out_.CloseTo(0);
  // Must come before Error: a document under 64 KiB may not have been written at all until here,
  // and a failure would go unseen.
  out_.Flush();
  return out_.Error();
}

// Takes the place of Finish when the run fails, so the document has "run_error" instead of
// "files".
void JsonOutput::Abort(const std::string& reason) {
  // Whatever was open is closed where it stands: the document stays valid.
  WriteEnd();
  out_.Member("run_error", reason);
  out_.CloseTo(0);
  out_.Flush();
}

}  // namespace dos
