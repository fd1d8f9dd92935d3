/*
 * Collects a run's results in one JSON tree in memory, `doc_`, and turns it into text at the end.
 * The constructor sets up the basic keys, null or empty where nothing is known yet; later calls
 * fill them or add their own, such as "check" and "recovery". Geometry has to come before Total,
 * which writes into the object Geometry makes. StepFound and Chain work on the last element of
 * "scan", so they belong to the Step before them. Failed reads of the scan, the chain walk and the
 * search share the one "read_errors" list.
 */
#include "mirkdale/scanjson.h"

#include "dos/cp437.h"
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
  // The middle byte is shared: its low six bits are the sector, its top two the cylinder's bits 8
  // and 9. Bytes 0xC1 and 0xFF give sector 1, cylinder 1023.
  return json{{"cylinder", mbr::ChsCylinder(sectorCyl, cylLow)}, {"head", head}, {"sector", sectorCyl & 0x3F}};
}

// Only 0x80 counts as active; the raw byte stands beside it, so an odd value such as 0x81 is still
// seen.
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

// `i` counts from 0, SectorEntry from 1.
mbr::PartitionEntry EntryOf(const SectorBuffer& s, int i) { return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(s, i + 1)); }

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
  // Chain passes false for NTFS, whose boot sector has no FAT count or label of this kind to show.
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
  // Reached only by a value outside the enum; with no default above, a compiler can warn when a
  // new kind has no case.
  return "unknown";
}

// What the chain walk takes a followed entry's sector for, by its type.
std::string ChainFoundName(uint8_t type, const SectorBuffer& s) {
  // The signature comes first: without it the type is not looked at, so even an entry of type 0x06
  // gives "no_boot_sector".
  if (!mbr::HasBootSignature(s)) return "no_boot_sector";
  // With the bit masked out, 0x16 is treated as 0x06 ("fat") and 0x1F as 0x0F ("extended").
  switch (type & 0xEF) {  // bit 4 marks a hidden partition
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E: return "fat";
    case 0x05: case 0x0F: return "extended";
    case 0x07: return "ntfs";
    case 0x82: case 0x83: return "linux";
    default: return "unknown";
  }
}

// For names that may be missing: a reader of the document gets null, not an empty string.
json OrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

}  // namespace

ScanJson::ScanJson(int16_t disk, const std::string& version) {
  // ordered_json keeps keys in the order they were inserted, so this list also fixes their order
  // in the text, whatever the order of the later calls.
  doc_ = json{{"program", "mirkdale"},
              {"version", version},
              {"disk", disk},
              {"drive", DriveNumber(disk)},
              {"files", json::object()},
              {"extensions", nullptr},
              {"error", nullptr},
              {"geometry", nullptr},
              {"mbr", nullptr},
              {"scan", json::array()},
              {"read_errors", json::array()}};
}

void ScanJson::Files(const std::string& binary, const std::string& protocol, const std::string& recoveredImage) {
  // The whole object is replaced, so a second call must give all the names again. RunMirkdale
  // calls once before the scan, without an image name, and once at the end.
  doc_["files"] = json{{"binary", binary}, {"protocol", OrNull(protocol)}, {"recovered_image", OrNull(recoveredImage)}};
}

void ScanJson::Geometry(const GeometryResult& result) {
  const DriveGeometry& d = result.Drive;
  doc_["extensions"] = d.Extensions;
  // A failed geometry still tells about the extensions, but "geometry" stays null, and Total tests
  // for that.
  if (result.Status != GeometryStatus::Ok) return;
  heads_ = d.Geometry.Heads;
  sectors_ = d.Geometry.SectorsPerTrack;
  // The physical geometry and the BIOS's own total are given only with the extensions, else null.
  // "total_sectors" waits for Total.
  json g{{"physical", d.Extensions ? GeometryJson(d.Physical) : json(nullptr)},
         {"logical", GeometryJson(d.Geometry)},
         {"bios_total_sectors", d.Extensions ? json(d.TotalSectors) : json(nullptr)},
         {"total_sectors", nullptr}};
  doc_["geometry"] = g;
}

void ScanJson::Error(const std::string& text) { doc_["error"] = text; }

void ScanJson::Total(int32_t total) {
  if (doc_["geometry"].is_object()) doc_["geometry"]["total_sectors"] = total;
}

void ScanJson::Mbr(const SectorBuffer& sector) {
  json entries = json::array();
  // The entries are decoded even when the boot signature is missing; "signature" tells the reader
  // which case it is.
  for (int i = 0; i < mbr::kEntryCount; ++i) {
    json e = EntryJson(i + 1, EntryOf(sector, i));
    e["start"] = EntryOf(sector, i).StartLba;
    entries.push_back(e);
  }
  doc_["mbr"] = json{{"signature", mbr::HasBootSignature(sector)},
                     {"disk_signature", mbr::GetLe32(&sector[440])},
                     {"entries", entries}};
}

void ScanJson::Step(int step, uint32_t lba, const SectorBuffer* sector) {
  json s{{"step", step}, {"lba", lba}, {"read", sector != nullptr}};
  if (sector) {
    // kept until StepFound tells what it was
    s["boot_sector"] = BootSectorJson(*sector, true);
  } else {
    // The failure is noted twice: here with its address, and in the step itself as "read": false.
    doc_["read_errors"].push_back(json{{"lba", lba}, {"during", "scan"}});
  }
  doc_["scan"].push_back(s);
}

void ScanJson::StepFound(ScannedKind kind, int32_t next) {
  // Needs an earlier Step, read or not: back() must not be called on an empty array.
  json& s = doc_["scan"].back();
  s["found"] = ScannedKindName(kind);
  s["next"] = next;
  // The fields were decoded as FAT before the kind was known, so for another kind they mean
  // nothing. After a failed read there is no such key, and erase does nothing.
  if (kind != ScannedKind::Fat) s.erase("boot_sector");
}

void ScanJson::Chain(const ChainEvent& e) {
  if (doc_["scan"].empty()) return;  // walks come only from scan steps
  json& step = doc_["scan"].back();
  if (!step.contains("chain")) {
    // A walk that ends normally sends no event of its own, so "complete" is set at the first event
    // and overwritten only by the two cases that cut the walk short.
    step["chain"] = json{{"tables", json::array()}, {"partitions", json::array()}, {"end", "complete"}};
  }
  json& chain = step["chain"];
  switch (e.Kind) {
    case ChainEvent::What::Table: {
      json entries = json::array();
      for (int i = 0; i < mbr::kEntryCount; ++i) entries.push_back(EntryJson(i + 1, (*e.Entries)[static_cast<std::size_t>(i)]));
      chain["tables"].push_back(json{{"lba", e.Table}, {"depth", e.Depth}, {"entries", entries}});
      break;
    }
    case ChainEvent::What::Entry: {
      json p{{"table", e.Table}, {"start", e.At},        {"sectors", e.Entry.SectorCount},
             {"type", e.Entry.PartType}, {"link", e.Link}, {"read", e.Read}};
      // `Sector` is followed only when `Read` is set; an entry that could not be read has no
      // "found" key.
      if (e.Read) {
        const std::string found = ChainFoundName(e.Entry.PartType, *e.Sector);
        p["found"] = found;
        if (found == "fat" || found == "ntfs") p["boot_sector"] = BootSectorJson(*e.Sector, found == "fat");
      } else {
        doc_["read_errors"].push_back(json{{"lba", e.At}, {"during", "chain"}});
      }
      chain["partitions"].push_back(p);
      break;
    }
    case ChainEvent::What::AlreadyWalked:
      chain["end"] = "already_walked";
      chain["end_at"] = e.At;
      break;
    case ChainEvent::What::TooManyTables:
      chain["end"] = "too_many_tables";
      break;
  }
}

void ScanJson::Findings(const std::vector<mbr::Finding>& findings, std::optional<uint64_t> diskSectors) {
  json list = json::array();
  for (const mbr::Finding& f : findings) {
    std::string severity = mbr::SeverityName(f.Level);
    // Setting bit 0x20 makes an ASCII capital small ('E' 0x45 becomes 'e' 0x65) and leaves small
    // letters alone. It holds for letters only: '_' would become 0x7F.
    for (char& c : severity) c = static_cast<char>(c | 0x20);  // "error", "warning", "note"
    list.push_back(json{{"severity", severity}, {"entries", f.Entries}, {"text", mbr::FindingText(f)}});
  }
  // RunMirkdale gets here only when the MBR was read, so "check" may be absent; a null
  // "disk_sectors" means the size is unknown.
  doc_["check"] = json{{"disk_sectors", diskSectors ? json(*diskSectors) : json(nullptr)}, {"findings", list}};
}

void ScanJson::Recovery(const RecoveryResult& r, bool imageWritten) {
  const SearchOutcome& o = r.Outcome;
  json partitions = json::array();
  for (const PlannedPartition& p : r.Plan.Partitions) {
    // Built for each partition, but put into the document only for an extended one.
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
    // Entry 0 means the partition got no place in the recovered table; only then is `Why` looked
    // at.
    if (p.Entry == 0) {
      j["not_taken_because"] = p.Why == PlannedPartition::Left::Overlaps ? "overlaps" : "no_entry_left";
      if (p.Why == PlannedPartition::Left::Overlaps) j["overlaps_start"] = p.OverlapsStart;
    }
    if (p.Found.Kind == FsKind::Extended) {
      j["logical"] = logical;
      j["chain_end"] = p.Found.ChainEnded == ChainEnd::Complete        ? "complete"
                       : p.Found.ChainEnded == ChainEnd::AlreadyWalked ? "already_walked"
                                                                      : "too_many_tables";
    }
    partitions.push_back(j);
  }
  // The addresses go into the common list; the "read_errors" inside "recovery" is a number, taken
  // from `ReadErrorCount`.
  for (const uint32_t lba : o.ReadErrors) doc_["read_errors"].push_back(json{{"lba", lba}, {"during", "search"}});
  const char* bootFrom = r.BootFrom == RecoveryResult::BootArea::PresentMbr   ? "present_mbr"
                         : r.BootFrom == RecoveryResult::BootArea::DefaultMbr ? "default_mbr"
                                                                              : nullptr;
  // `bootFrom` is null when no boot code was found. It is tested before json sees it, as a string
  // cannot be made from a null pointer.
  doc_["recovery"] = json{{"interrupted", o.Interrupted},
                          {"searched_to", o.SearchedTo},
                          {"disk_sectors", o.DiskSectors},
                          {"reads", o.Reads},
                          {"read_errors", o.ReadErrorCount},
                          {"partitions", partitions},
                          {"entries", r.Plan.Entries()},
                          {"image_written", imageWritten},
                          {"boot_code_from", bootFrom ? json(bootFrom) : json(nullptr)}};
}

// Texts from the disk are CP437 turned into UTF-8; a byte that still is no
// UTF-8 is written as U+FFFD rather than ending the run.
std::string ScanJson::Text() const { return doc_.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

}  // namespace dos
