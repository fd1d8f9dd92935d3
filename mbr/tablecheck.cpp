#include "mbr/tablecheck.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "mbr/partitiontypes.h"

namespace mbr {

namespace {

// The one place of the sentences. Each explains its finding in the user's
// words; %1, %2, ... are filled in from the finding's arguments. ASCII only:
// the disk tools print them in code page 437.
struct KindText {
  FindingKind kind;
  Severity severity;
  const char* text;
};

constexpr KindText kTexts[] = {
    {FindingKind::NoSignature, Severity::Error,
     "The sector does not end with the signature 0x55 0xAA, so a BIOS does not start from this disk and "
     "operating systems ignore its partition table."},
    {FindingKind::BadBootFlag, Severity::Error,
     "Entry %1 has the boot flag %2, but only $00 (not active) and $80 (active) are valid, so a boot program "
     "refuses the whole table."},
    {FindingKind::SeveralActive, Severity::Error,
     "Entries %1 are all marked active, but only one entry may be, so a boot program refuses the whole table."},
    {FindingKind::Overlap, Severity::Error,
     "Entries %1 and %2 share the sectors %3 to %4, so writing to one of them destroys data of the other."},
    {FindingKind::StartsAtSectorZero, Severity::Error,
     "Entry %1 starts at sector 0, the sector of the partition table itself, which a file system there would "
     "overwrite."},
    {FindingKind::BeyondDisk, Severity::Error,
     "Entry %1 ends at sector %2, but the disk's last sector is %3, so the end of the partition does not exist."},
    {FindingKind::BeyondGeometry, Severity::Warning,
     "Entry %1 ends at sector %2, but a disk of %3 cylinders with %4 heads and %5 sectors per track has fewer "
     "than %6 sectors, so the partition runs past the end of the disk."},
    {FindingKind::StartsInFirstTrack, Severity::Warning,
     "Entry %1 starts at sector %2, inside the first track (sectors 1 to %3), which is kept free for the boot "
     "program."},
    {FindingKind::ChsStartMismatch, Severity::Warning,
     "The start of entry %1 is stored as cylinder/head/sector %2, but its first sector %3 is %4 in this "
     "geometry, so programs that address by CHS look in the wrong place."},
    {FindingKind::ChsEndMismatch, Severity::Warning,
     "The end of entry %1 is stored as cylinder/head/sector %2, but its last sector %3 is %4 in this geometry, "
     "so programs that address by CHS look in the wrong place."},
    {FindingKind::ChsLinuxGeometry, Severity::Note,
     "The CHS addresses of entry %1 are written for 255 heads and 63 sectors per track, as Linux partitioning "
     "tools do, not for this disk's %2 heads and %3 sectors per track, which matters only to programs that boot "
     "through CHS."},
    {FindingKind::ChsLinuxGeometryEntries, Severity::Note,
     "The CHS addresses of entries %1 and %2 are written for 255 heads and 63 sectors per track, as Linux "
     "partitioning tools do, not for this disk's %3 heads and %4 sectors per track, which matters only to "
     "programs that boot through CHS."},
    {FindingKind::ChsLinuxHeader, Severity::Note,
     "The CHS addresses of entry %1 are written for 255 heads and 63 sectors per track, as Linux partitioning "
     "tools do, not for the %2 heads and %3 sectors per track in the image file's header, which matters only to "
     "programs that boot through CHS."},
    {FindingKind::ChsLinuxHeaderEntries, Severity::Note,
     "The CHS addresses of entries %1 and %2 are written for 255 heads and 63 sectors per track, as Linux "
     "partitioning tools do, not for the %3 heads and %4 sectors per track in the image file's header, which "
     "matters only to programs that boot through CHS."},
    {FindingKind::SeveralExtended, Severity::Warning,
     "Entries %1 are all extended partitions, but DOS and Windows use only one extended partition on a disk."},
    {FindingKind::HybridTable, Severity::Warning,
     "Entry %1 (type $EE) protects a GUID partition table beside other entries: in such a hybrid table both "
     "tables must be kept in step, and a change to one of them alone makes the other wrong."},
    {FindingKind::ProtectiveTable, Severity::Note,
     "The disk holds a GUID partition table: entry %1 (type $EE) only protects it, and the disk's partitions "
     "are listed there, not in this table."},
    {FindingKind::NoActiveEntry, Severity::Note,
     "No entry is marked active, so a boot program that starts the active partition, as those of DOS and "
     "Windows do, finds nothing to start."},
    {FindingKind::Unaligned, Severity::Note,
     "Entry %1 starts at sector %2, neither on a cylinder boundary nor on a 1 MiB boundary (a multiple of 2048 "
     "sectors), where partitioning tools place partitions."},
    {FindingKind::NoTable, Severity::Note,
     "The sector holds no partition table: it lists no partitions and does not end with the signature "
     "0x55 0xAA."},
    {FindingKind::LogicalOutsideExtended, Severity::Error,
     "Logical partition %1 takes the sectors %2 to %3, but the extended partition of entry %4 holds only the "
     "sectors %5 to %6, so the logical partition lies where no partition table reserves room for it."},
    {FindingKind::ChainLeavesExtended, Severity::Error,
     "The chain of logical partitions leads to sector %1, outside the extended partition of entry %2 (sectors "
     "%3 to %4), so partitioning tools stop there and do not see the logical partitions that follow."},
};

constexpr auto kAllKinds = [] {
  std::array<FindingKind, std::size(kTexts)> kinds{};
  for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = kTexts[i].kind;
  return kinds;
}();

const KindText& TextOf(FindingKind kind) {
  for (const KindText& t : kTexts)
    if (t.kind == kind) return t;
  return kTexts[0];  // every kind is in the table; the test of the texts proves it
}

constexpr uint64_t kMiB = 2048;  // sectors of 512 bytes

struct Slot {
  int number;
  PartitionEntry e;
  uint64_t first;  // StartLba
  uint64_t last;   // StartLba + SectorCount - 1, without wrapping
  bool used() const { return e.PartType != 0; }
  // An entry that takes up sectors on the disk.
  bool placed() const { return used() && e.SectorCount > 0; }
};

std::string Number(uint64_t v) { return std::to_string(v); }

std::string HexByte(uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{'$', kDigits[b >> 4], kDigits[b & 0x0F]};
}

std::string EntryList(const std::vector<int>& entries) {
  std::string s;
  for (int n : entries) s += (s.empty() ? "" : ", ") + std::to_string(n);
  return s;
}

std::string ChsText(uint64_t c, uint64_t h, uint64_t s) { return Number(c) + "/" + Number(h) + "/" + Number(s); }

struct Chs {
  uint64_t c, h, s;
};

// sector = (n mod S) + 1, head = (n div S) mod H, cylinder = (n div S) div H.
Chs ChsOf(uint64_t n, uint64_t heads, uint64_t sectors) {
  return Chs{(n / sectors) / heads, (n / sectors) % heads, n % sectors + 1};
}

// The three bytes of a CHS address as an entry stores them.
struct ChsBytes {
  uint8_t head, sectorCyl, cylLow;
  Chs Address() const {
    return Chs{static_cast<uint64_t>(ChsCylinder(sectorCyl, cylLow)), head, static_cast<uint64_t>(sectorCyl & 0x3F)};
  }
};

// The translation that sfdisk, fdisk and parted write into the CHS bytes.
constexpr uint64_t kLinuxHeads = 255;
constexpr uint64_t kLinuxSectors = 63;

class TableChecker {
 public:
  TableChecker(std::span<const uint8_t, kSectorSize> sector, const DiskFacts& disk) : sector_(sector), disk_(disk) {
    for (int k = 1; k <= kEntryCount; ++k) {
      const PartitionEntry e = PartitionEntry::FromBytes(SectorEntry(sector, k));
      const uint64_t first = e.StartLba;
      slots_[static_cast<std::size_t>(k - 1)] = Slot{k, e, first, first + e.SectorCount - (e.SectorCount ? 1 : 0)};
    }
    const DiskGeometry& g = disk.Geometry;
    heads_ = g.Heads;
    sectors_ = g.SectorsPerTrack;
    FindLayouts();
  }

  std::vector<Finding> Run() {
    Signature();
    BootFlags();
    Overlaps();
    for (const Slot& s : slots_) Placement(s);
    LinuxGeometry();
    Extended();
    Protective();
    NoActive();
    SortFindings(found_);
    return found_;
  }

 private:
  void Add(FindingKind kind, std::vector<int> entries, std::vector<std::string> args = {}) {
    found_.push_back(Finding{kind, TextOf(kind).severity, std::move(entries), std::move(args)});
  }

  bool AnyUsed() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used(); });
  }

  bool HasProtective() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.e.PartType == kProtectiveType; });
  }

  void Signature() {
    if (HasBootSignature(sector_)) return;
    // A blank sector is no broken table: the disk simply has none yet.
    if (AnyUsed()) {
      Add(FindingKind::NoSignature, {});
    } else {
      Add(FindingKind::NoTable, {});
    }
  }

  // The boot program reads all four flags, used entries or not.
  void BootFlags() {
    std::vector<int> active;
    for (const Slot& s : slots_) {
      const uint8_t flag = s.e.BootIndicator;
      if (flag == 0x80) {
        active.push_back(s.number);
      } else if (flag != 0x00) {
        Add(FindingKind::BadBootFlag, {s.number}, {Number(static_cast<uint64_t>(s.number)), HexByte(flag)});
      }
    }
    if (active.size() > 1) Add(FindingKind::SeveralActive, active, {EntryList(active)});
  }

  void Overlaps() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      for (std::size_t j = i + 1; j < slots_.size(); ++j) {
        const Slot& a = slots_[i];
        const Slot& b = slots_[j];
        if (!a.placed() || !b.placed()) continue;
        const uint64_t from = std::max(a.first, b.first);
        const uint64_t to = std::min(a.last, b.last);
        if (from > to) continue;
        Add(FindingKind::Overlap, {a.number, b.number},
            {Number(static_cast<uint64_t>(a.number)), Number(static_cast<uint64_t>(b.number)), Number(from), Number(to)});
      }
    }
  }

  bool ChsGeometry() const { return heads_ >= 1 && heads_ <= 256 && sectors_ >= 1 && sectors_ <= 63; }

  // Stored CHS bytes against the LBA under `heads` x `sectors`. The marker
  // FE FF FF says "use the LBA fields" and is never wrong. From cylinder 1023
  // on, CHS cannot hold the address: any address at cylinder 1023 (such as the
  // last head and sector of that cylinder) is then the right one as well.
  static bool ChsAgrees(const ChsBytes& b, uint64_t lba, uint64_t heads, uint64_t sectors) {
    if (b.head == 0xFE && b.sectorCyl == 0xFF && b.cylLow == 0xFF) return true;
    const Chs want = ChsOf(lba, heads, sectors);
    const Chs have = b.Address();
    return want.c >= static_cast<uint64_t>(kChsCylinderLimit)
               ? have.c == static_cast<uint64_t>(kChsCylinderLimit)
               : have.c == want.c && have.h == want.h && have.s == want.s;
  }

  void AddChsMismatch(const Slot& s, FindingKind kind, const ChsBytes& b, uint64_t lba) {
    const Chs want = ChsOf(lba, heads_, sectors_);
    const Chs have = b.Address();
    Add(kind, {s.number},
        {Number(static_cast<uint64_t>(s.number)), ChsText(have.c, have.h, have.s), Number(lba),
         ChsText(want.c, want.h, want.s)});
  }

  // Both CHS addresses of an entry against its LBA fields. sfdisk and the
  // other Linux tools write them for 255 x 63 whatever the BIOS reports for
  // the disk: addresses that fit that translation are consistent, only not
  // for this geometry, and get a note instead of warnings (one note for all
  // such entries, see LinuxGeometry).
  void CompareChs(const Slot& s) {
    const ChsBytes start{s.e.StartHead, s.e.StartSectorCyl, s.e.StartCylLow};
    const ChsBytes end{s.e.EndHead, s.e.EndSectorCyl, s.e.EndCylLow};
    const bool startOk = ChsAgrees(start, s.first, heads_, sectors_);
    const bool endOk = ChsAgrees(end, s.last, heads_, sectors_);
    if (startOk && endOk) return;
    const bool linuxGeometry = heads_ == kLinuxHeads && sectors_ == kLinuxSectors;
    if (!linuxGeometry && ChsAgrees(start, s.first, kLinuxHeads, kLinuxSectors) &&
        ChsAgrees(end, s.last, kLinuxHeads, kLinuxSectors)) {
      linuxGeometry_.push_back(s.number);
      return;
    }
    if (!startOk) AddChsMismatch(s, FindingKind::ChsStartMismatch, start, s.first);
    if (!endOk) AddChsMismatch(s, FindingKind::ChsEndMismatch, end, s.last);
  }

  // Where one entry lies: its start, its end, its CHS bytes, its alignment.
  // A protective 0xEE entry is laid down by the GPT rules and judged there.
  void Placement(const Slot& s) {
    if (!s.placed()) return;
    const std::string number = Number(static_cast<uint64_t>(s.number));
    if (s.first == 0) {
      Add(FindingKind::StartsAtSectorZero, {s.number}, {number});
      return;
    }
    if (s.e.PartType == kProtectiveType) return;

    const uint64_t track = sectors_;
    const bool inFirstTrack = track > 1 && s.first < track;
    if (inFirstTrack) Add(FindingKind::StartsInFirstTrack, {s.number}, {number, Number(s.first), Number(track - 1)});

    if (disk_.Sectors && *disk_.Sectors > 0) {
      // The BIOS's count is the disk's real end.
      if (s.last >= *disk_.Sectors) Add(FindingKind::BeyondDisk, {s.number}, {number, Number(s.last), Number(*disk_.Sectors - 1)});
    } else if (disk_.Geometry.Cylinders > 0 && heads_ > 0 && sectors_ > 0) {
      // The header counts whole cylinders, rounded down from the disk's size,
      // so the disk may hold part of one cylinder more: only a sector from
      // cylinder C + 1 on is surely past its end.
      const uint64_t cylinder = heads_ * sectors_;
      const uint64_t bound = (static_cast<uint64_t>(disk_.Geometry.Cylinders) + 1) * cylinder;
      if (s.last >= bound) {
        Add(FindingKind::BeyondGeometry, {s.number},
            {number, Number(s.last), Number(disk_.Geometry.Cylinders), Number(heads_), Number(sectors_), Number(bound)});
      }
    }

    if (ChsGeometry()) CompareChs(s);

    if (!inFirstTrack) {
      // The old layout starts on a cylinder, or on its second track where the
      // first one holds a partition table (the MBR or an EBR); the new one on
      // a whole MiB.
      const bool onCylinder = std::any_of(layouts_.begin(), layouts_.end(), [&](const Layout& g) {
        const uint64_t cylinder = g.heads * g.sectors;
        return s.first % cylinder == 0 || s.first % cylinder == g.sectors;
      });
      if (!onCylinder && s.first % kMiB != 0) Add(FindingKind::Unaligned, {s.number}, {number, Number(s.first)});
    }
  }

  // The geometries a layout by cylinders may have been made for: the one
  // judged by; 255 x 63, which DOS-era tools on disks over 8 GiB and the Linux
  // tools use whatever the BIOS reports for the disk's size (and whose
  // placements a recovered table keeps); and each one the table's own CHS
  // bytes show, an entry ending on the last head and sector of a cylinder.
  void FindLayouts() {
    const auto add = [&](uint64_t heads, uint64_t sectors) {
      if (heads == 0 || sectors == 0 || heads > 256 || sectors > 63) return;
      for (const Layout& g : layouts_)
        if (g.heads == heads && g.sectors == sectors) return;
      layouts_.push_back(Layout{heads, sectors});
    };
    add(heads_, sectors_);
    add(kLinuxHeads, kLinuxSectors);
    for (const Slot& s : slots_) {
      if (!s.placed()) continue;
      const ChsBytes start{s.e.StartHead, s.e.StartSectorCyl, s.e.StartCylLow};
      const ChsBytes end{s.e.EndHead, s.e.EndSectorCyl, s.e.EndCylLow};
      const Chs last = end.Address();
      const uint64_t heads = last.h + 1, sectors = last.s;
      if (sectors == 0 || last.c >= static_cast<uint64_t>(kChsCylinderLimit)) continue;
      if (ChsAgrees(start, s.first, heads, sectors) && ChsAgrees(end, s.last, heads, sectors)) add(heads, sectors);
    }
  }

  // The entries with CHS bytes of 255 x 63 share one note: a disk made by
  // sfdisk under a smaller geometry has them all so. "entries 1, 2 and 4":
  // the last number stands apart, so that the catalogue translates "and".
  void LinuxGeometry() {
    if (linuxGeometry_.empty()) return;
    const bool header = disk_.Source == GeometrySource::ImageHeader;
    std::vector<std::string> args;
    const std::vector<int>& entries = linuxGeometry_;
    FindingKind kind = header ? FindingKind::ChsLinuxHeader : FindingKind::ChsLinuxGeometry;
    if (entries.size() == 1) {
      args.push_back(Number(static_cast<uint64_t>(entries[0])));
    } else {
      kind = header ? FindingKind::ChsLinuxHeaderEntries : FindingKind::ChsLinuxGeometryEntries;
      args.push_back(EntryList({entries.begin(), entries.end() - 1}));
      args.push_back(Number(static_cast<uint64_t>(entries.back())));
    }
    args.push_back(Number(heads_));
    args.push_back(Number(sectors_));
    Add(kind, entries, std::move(args));
  }

  void Extended() {
    std::vector<int> extended;
    for (const Slot& s : slots_)
      if (IsExtendedType(s.e.PartType)) extended.push_back(s.number);
    if (extended.size() > 1) Add(FindingKind::SeveralExtended, extended, {EntryList(extended)});
  }

  void Protective() {
    for (const Slot& s : slots_) {
      if (s.e.PartType != kProtectiveType) continue;
      const bool alone = std::none_of(slots_.begin(), slots_.end(), [&](const Slot& o) {
        return o.used() && o.e.PartType != kProtectiveType;
      });
      Add(alone ? FindingKind::ProtectiveTable : FindingKind::HybridTable, {s.number},
          {Number(static_cast<uint64_t>(s.number))});
      return;  // one finding for the table, at its first 0xEE entry
    }
  }

  void NoActive() {
    if (HasProtective()) return;  // a GPT disk boots through its own loader
    std::vector<int> bootable;
    for (const Slot& s : slots_) {
      if (s.e.BootIndicator == 0x80) return;
      if (IsBootableType(s.e.PartType)) bootable.push_back(s.number);
    }
    if (!bootable.empty()) Add(FindingKind::NoActiveEntry, bootable);
  }

  std::span<const uint8_t, kSectorSize> sector_;
  const DiskFacts& disk_;
  std::array<Slot, kEntryCount> slots_{};
  uint64_t heads_ = 0;
  uint64_t sectors_ = 0;
  struct Layout {
    uint64_t heads, sectors;
  };
  std::vector<Layout> layouts_;
  std::vector<int> linuxGeometry_;  // entries with CHS bytes of 255 x 63 alone
  std::vector<Finding> found_;
};

}  // namespace

std::vector<Finding> CheckTable(std::span<const uint8_t, kSectorSize> sector, const DiskFacts& disk) {
  return TableChecker(sector, disk).Run();
}

void SortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.Level != b.Level) return a.Level < b.Level;
    return a.Kind < b.Kind;
  });
}

std::vector<Finding> CheckLogicalPartitions(std::span<const uint8_t, kSectorSize> sector,
                                            const std::vector<ChainLink>& chain) {
  std::vector<Finding> found;
  const std::optional<int> extended = ExtendedEntryNumber(sector);
  if (!extended) return found;
  auto add = [&found](FindingKind kind, std::vector<int> entries, std::vector<std::string> args) {
    std::sort(entries.begin(), entries.end());
    found.push_back(Finding{kind, TextOf(kind).severity, std::move(entries), std::move(args)});
  };
  const PartitionEntry e = PartitionEntry::FromBytes(SectorEntry(sector, *extended));
  const uint64_t first = e.StartLba;
  const uint64_t last = first + e.SectorCount - (e.SectorCount ? 1 : 0);
  const auto inside = [&](uint64_t lba) { return e.SectorCount > 0 && lba >= first && lba <= last; };
  const std::string number = Number(static_cast<uint64_t>(*extended));

  // The chain: each EBR, and where its link leads, inside the extended partition.
  for (const ChainLink& link : chain) {
    std::optional<uint64_t> outside;
    if (!inside(link.Table)) {
      outside = link.Table;
    } else if (const auto next = ReadEbr(link.Table, first, link.Sector).Next; next && !inside(*next)) {
      outside = *next;
    }
    if (outside) {
      add(FindingKind::ChainLeavesExtended, {*extended}, {Number(*outside), number, Number(first), Number(last)});
      break;  // the chain is broken from here on: one finding says so
    }
  }

  const std::vector<LogicalPartition> logical = LogicalPartitionsOf(chain, first);
  struct Placed {
    int number;
    uint64_t first, last;
  };
  std::vector<Placed> placed;
  for (const LogicalPartition& l : logical) {
    if (l.Sectors == 0) continue;
    const Placed p{l.Number, l.Start, l.Start + l.Sectors - 1};
    placed.push_back(p);
    if (!inside(p.first) || !inside(p.last)) {
      add(FindingKind::LogicalOutsideExtended, {*extended, p.number},
          {Number(static_cast<uint64_t>(p.number)), Number(p.first), Number(p.last), number, Number(first), Number(last)});
    }
  }
  auto overlap = [&add](const Placed& a, const Placed& b) {
    const uint64_t from = std::max(a.first, b.first);
    const uint64_t to = std::min(a.last, b.last);
    if (from > to) return;
    const Placed& low = a.number < b.number ? a : b;
    const Placed& high = a.number < b.number ? b : a;
    add(FindingKind::Overlap, {low.number, high.number},
        {Number(static_cast<uint64_t>(low.number)), Number(static_cast<uint64_t>(high.number)), Number(from), Number(to)});
  };
  // Logical partitions against the other entries of the sector (at most three).
  for (int k = 1; k <= kEntryCount; ++k) {
    const PartitionEntry other = PartitionEntry::FromBytes(SectorEntry(sector, k));
    if (k == *extended || other.PartType == 0 || other.SectorCount == 0) continue;
    const Placed entry{k, other.StartLba, uint64_t{other.StartLba} + other.SectorCount - 1};
    for (const Placed& p : placed) overlap(entry, p);
  }
  // Among themselves: in the order of their first sectors, each against the
  // one before it that reaches furthest, so that a chain of thousands stays
  // n log n and each overlap is found at least once.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.first < b.first; });
  const Placed* furthest = nullptr;
  for (const Placed& p : placed) {
    if (furthest != nullptr) overlap(*furthest, p);
    if (furthest == nullptr || p.last > furthest->last) furthest = &p;
  }
  SortFindings(found);
  return found;
}

bool HasErrors(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.Level == Severity::Error; });
}

const char* FindingTemplate(FindingKind kind) { return TextOf(kind).text; }

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "Error";
    case Severity::Warning:
      return "Warning";
    case Severity::Note:
      return "Note";
  }
  return "Note";
}

std::span<const FindingKind> AllFindingKinds() { return kAllKinds; }

std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < arguments.size()) {
        out += arguments[n];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string FindingText(const Finding& finding, const TextLookup& lookup) {
  const char* id = FindingTemplate(finding.Kind);
  return FillPlaceholders(lookup ? lookup(id) : std::string(id), finding.Arguments);
}

std::string FindingLine(const Finding& finding, const TextLookup& lookup) {
  const char* name = SeverityName(finding.Level);
  return (lookup ? lookup(name) : std::string(name)) + ": " + FindingText(finding, lookup);
}

}  // namespace mbr
