/*
 * Scans a disk for boot sectors and runs mirkdale around that scan. RunMirkdale parses the
 * arguments, opens the output files, determines the geometry and calls ScanDisk, which lists the
 * MBR and then follows a position through at most four steps. ExamineScannedSector classifies the
 * sector of a step and moves the position; for an extended partition it walks the chain of linked
 * tables first. Findings leave as lines through ScanReport, as raw sectors through `keep` and as
 * events through the optional observer. The output files replace older ones only when they are
 * committed, after the scan.
 */
#include "dostools/scanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_set>

#include "dostools/argname.h"
#include "dostools/cmdline.h"
#include "dostools/console.h"
#include "dostools/dosfile.h"
#include "dostools/dostext.h"
#include "dostools/geometry.h"
#include "dostools/recoveryreport.h"
#include "dostools/longoptions.h"
#include "dostools/recoveryrun.h"
#include "dostools/scanjson.h"
#include "dostools/tablefindings.h"
#include "mbr/tablecheck.h"

namespace dos {

namespace {

mbr::PartitionEntry TableEntry(const SectorBuffer& table, int number) {
  return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(table, number));
}

// "$" and the sector number, for the found-lines. Built by appending: GCC 12
// warns falsely (-Wrestrict) about "$" + string in optimised builds.
std::string SectorText(uint32_t lba) {
  std::string text(1, '$');
  text += HexLong(lba);
  return text;
}

// Positions are signed 32-bit LBAs that wrap as the disk's own arithmetic does.
int32_t Advance(int32_t position, uint32_t by) {
  // Added as unsigned, since signed overflow is undefined. 0x7FFFFFFF advanced by 1 becomes
  // negative, and the range check in ScanDisk then ends the scan.
  return static_cast<int32_t>(static_cast<uint32_t>(position) + by);
}

}  // namespace

// Reports what the sector at `position` is and moves `position` to where the next step should
// look: onward by the reported size for FAT and extended partitions, or to -1, which ends the
// scan, when no size can be told. The order of the tests matters: the other bytes are looked at
// only in a sector with the boot signature, and the FAT test comes before the one for zero bytes.
ScannedKind PartitionScanner::ExamineScannedSector(int32_t& position, const SectorBuffer& sector) {
  report_.ReportLine(2, kSeparatorLine);
  const std::string at = SectorText(static_cast<uint32_t>(position));
  if (!mbr::HasBootSignature(sector)) {
    report_.ReportLine(2, "No boot sector found at " + at);
    position = -1;
    return ScannedKind::NoBootSector;
  }
  // Offset 21 is the media descriptor of a FAT boot sector, whose values begin at 0xF0.
  if (sector[21] >= 0xF0) {
    report_.ReportLine(2, "FAT Partition found at " + at);
    const int32_t total = report_.ReportFatBootSector(2, sector);
    position = Advance(position, static_cast<uint32_t>(total));
    return ScannedKind::Fat;
  }
  // Boot code starts with a jump, so three zero bytes are taken as a partition table without code.
  if (sector[0] == 0 && sector[1] == 0 && sector[2] == 0) {
    report_.ReportLine(2, "Extended Partition found at " + at);
    // The walk adds SectorCount + 1 for each entry it visits, and the position moves by that sum:
    // a chain with a single entry of 1000 sectors moves it by 1001.
    uint32_t sum = 0;
    WalkLogicalPartitions(2, static_cast<uint32_t>(position), 0, sector, sum);
    position = Advance(position, sum);
    return ScannedKind::Extended;
  }
  report_.ReportLine(2, "Unknown Partition found at " + at);
  position = -1;
  return ScannedKind::Unknown;
}

PartitionScanner::Level PartitionScanner::ListTable(int indent, uint32_t base, uint32_t extOffset,
                                                    const SectorBuffer& table) {
  // `next` starts at 0: the whole table is listed first, and the walk goes into its entries
  // afterwards, one at a time.
  Level level{indent, base, extOffset, {}, 0};
  report_.ReportLine(indent, "Logical partitions at:");
  for (int i = 1; i <= mbr::kEntryCount; ++i) {
    level.entries[static_cast<std::size_t>(i - 1)] = TableEntry(table, i);
    report_.ReportPartitionEntry(indent, i, base, extOffset, level.entries[static_cast<std::size_t>(i - 1)]);
  }
  return level;
}

// The walk goes depth first, as a recursion once per linked table would, but
// keeps its levels on a heap stack: a chain of any length cannot overflow the
// call stack, and each level holds only its four entries.
void PartitionScanner::WalkLogicalPartitions(int indent, uint32_t base, uint32_t extOffset,
                                             const SectorBuffer& table, uint32_t& sum) {
  // The starting table is in the set from the outset, so that a link back to it is noticed too.
  std::unordered_set<uint32_t> walked{base};
  std::vector<Level> levels;
  // Pushes a table's level and tells the observer. event.Entries points into `levels`, so it is
  // good only during the call: a later push may move the vector's contents.
  auto list = [&](int at, uint32_t tableBase, uint32_t offset, const SectorBuffer& sector) {
    levels.push_back(ListTable(at, tableBase, offset, sector));
    ChainEvent event;
    event.Depth = static_cast<int>(levels.size()) - 1;
    event.Table = tableBase;
    event.Entries = &levels.back().entries;
    Tell(event);
  };
  list(indent, base, extOffset, table);
  // One buffer serves all reads of the walk. A linked table may be overwritten by the next read
  // because ListTable has already copied its entries into the level.
  SectorBuffer sector{};

  while (!levels.empty()) {
    Level& level = levels.back();
    // A finished level is dropped, and the walk resumes with the next entry of the table that
    // linked to it.
    if (level.next == mbr::kEntryCount) {
      levels.pop_back();
      continue;
    }
    // A copy, with `next` moved on at once: the push below may move the level, and on the way back
    // the walk must not meet the same entry again.
    const mbr::PartitionEntry entry = level.entries[static_cast<std::size_t>(level.next++)];
    const int32_t start = static_cast<int32_t>(entry.StartLba);
    const uint8_t kind = entry.PartType & 0xEF;  // bit 4 marks a hidden partition
    // Read as signed, a start of 0x80000000 or more is negative and skipped like 0. A kind of 0
    // covers type 0x10 as well as 0x00, because bit 4 is masked out.
    if (start <= 0 || kind == 0) continue;

    const int inner = level.indent + 2;
    report_.ReportLine(inner, kSeparatorLine);
    // Added before the read, so an unreadable partition still counts towards the distance, and so
    // do link entries.
    sum += entry.SectorCount + 1;
    uint32_t at = level.base + entry.StartLba;
    const bool link = kind == 0x05 || kind == 0x0F;
    // A data partition starts relative to its own table, a link relative to the first table of the
    // chain. `extOffset` is the start value of the link that led here, so base - extOffset is that
    // first table. From a first table at 1000, a link with start 500 leads to 1500; there, a link
    // with start 900 leads to 1500 + 900 - 500 = 1900.
    if (link) at -= level.extOffset;

    ChainEvent event;
    event.Kind = ChainEvent::What::Entry;
    event.Depth = static_cast<int>(levels.size()) - 1;
    event.Table = level.base;
    event.At = at;
    event.Entry = entry;
    event.Link = link;
    event.Read = read_(at, sector);
    if (event.Read) event.Sector = &sector;
    Tell(event);
    // Only this branch is given up; the walk goes on with the table's next entry.
    if (!event.Read) {
      report_.ReportReadError(inner, at);
      continue;
    }
    const std::string where = SectorText(at);
    if (!mbr::HasBootSignature(sector)) {
      report_.ReportLine(inner, "No boot sector found at " + where);
      continue;
    }
    switch (kind) {
      case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
        report_.ReportLine(inner, "FAT Partition found at " + where);
        report_.ReportFatBootSector(inner, sector);
        break;
      case 0x05: case 0x0F:
        report_.ReportLine(inner, "Extended Partition found at " + where);
        // Without this check a table that links to itself or to an earlier one would be walked in
        // circles. The observer already has the entry as an Entry event and now gets a second
        // event with the reason.
        if (walked.contains(at)) {
          report_.ReportLine(inner, "Partition table at " + where + " already walked: chain ends here");
          event.Kind = ChainEvent::What::AlreadyWalked;
          Tell(event);
        } else if (walked.size() >= kMaxChainTables) {
          report_.ReportLine(inner, "More than " + std::to_string(kMaxChainTables) +
                                        " linked partition tables: chain ends here");
          event.Kind = ChainEvent::What::TooManyTables;
          Tell(event);
          // Ends the whole walk, with the unvisited entries of outer levels, whereas an already
          // walked table ends only its own branch.
          return;
        } else {
          walked.insert(at);
          // `level` is not used past this point: the push may move it.
          list(inner, at, entry.StartLba, sector);
        }
        break;
      case 0x07:
        report_.ReportLine(inner, "NTFS Partition found at " + where);
        report_.ReportNtfsBootSector(inner, sector);
        break;
      case 0x82: case 0x83:
        report_.ReportLine(inner, "Linux Partition found at " + where);
        break;
      default:
        report_.ReportLine(inner, "Unknown Partition found at " + where);
        break;
    }
  }
}

namespace {

constexpr const char* kUsage[] = {
    "Calling: MIRKDALE [<filename>] [/d:n] [/p]",
    "   <filename> : where to save the bootsectors",
    "                Default name: MIRKDALE.BIN",
    "   Options:",
    "     /p       : write ASCII protocol to <filename>.txt",
    "     /d:n     : use disk number n (0,1,..)",
    "     /r       : search for lost partitions, recovered table to <filename>.mbr",
    "     --json   : the report as one JSON document on standard output",
    "   Long options: --disk=n --protocol --recover --json --version --help",
};

constexpr const char* kTitle = "MIRKDALE 2.0 - partition scanner   Copyright (C) 2026 the MBR toolkit authors";

// The protocol file: lines in CP437 with CR LF, gathered and written in large
// pieces, replacing an older file only once it is complete.
class ProtocolFile {
 public:
  // The writer is made here, so a file that cannot be created throws before the first line is
  // gathered.
  explicit ProtocolFile(const std::string& path) : file_(path) {}
  void Line(const std::string& line) {
    pending_ += line;
    pending_ += "\r\n";
    if (pending_.size() >= kChunk) Flush();
  }
  // Has to come after the last line: what is still in `pending_` goes out here, and without this
  // call an older protocol stays in place.
  void Commit() {
    Flush();
    file_.Commit();
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  void Flush() {
    file_.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size()));
    pending_.clear();
  }
  DosFileWriter file_;
  std::string pending_;
};

}  // namespace

namespace {

// mirkdale's long options beside its DOS forms.
constexpr LongOption kLongOptions[] = {
    {"disk", true}, {"protocol"}, {"recover"}, {"json"}, {"version"}, {"help"},
};

}  // namespace

std::string MirkdaleVersionText() { return VersionLine("mirkdale"); }

ScanOptions ParseScanArguments(const std::vector<std::string>& args) {
  ScanOptions options;
  ArgumentHandlers on;
  on.Long = [&](const LongOptionWord& word) {
    if (word.Name == "disk") {
      const auto n = ReadDiskOption(word, options.Error);
      if (!n) return ArgumentStep::Stop;
      options.Disk = *n;
      return ArgumentStep::Next;
    }
    // The "or" keeps flags that were given earlier. Version and help are simply assigned, since
    // either one ends the reading.
    options.Protocol = options.Protocol || word.Name == "protocol";
    options.Recover = options.Recover || word.Name == "recover";
    options.Json = options.Json || word.Name == "json";
    options.Version = word.Name == "version";
    options.Usage = word.Name == "help";
    return options.Usage || options.Version ? ArgumentStep::Stop : ArgumentStep::Next;
  };
  on.Dos = [&](const std::string& arg) {
    const OptionWord option = SplitOptionWord(arg);
    if (option.Letter == 'D') {
      options.Disk = ParseDiskIndex(option.Value);
    } else if (option.Letter == 'P') {
      options.Protocol = true;
    } else if (option.Letter == 'R') {
      options.Recover = true;
    } else if (option.Letter == '?') {
      options.Usage = true;
      return ArgumentStep::Stop;
    }
    return ArgumentStep::Next;
  };
  on.Name = [&](const std::string& arg) {
    // The last name given wins; "scan" becomes "SCAN.BIN".
    options.BinaryName = ApplyNameRule(arg, [](std::string_view name) { return ComposeDosFileName(name, "BIN"); });
  };
  const std::string error = ReadArguments(args, kLongOptions, on);
  if (!error.empty()) options.Error = error;
  return options;
}

// "SCAN.BIN" gives "SCAN.TXT". The name is cut at its first dot, so "A.B.C" gives "A.TXT".
std::string ProtocolFileName(const std::string& binaryName) {
  return ApplyNameRule(binaryName, [](std::string_view name) { return ChangeExtension(name, "TXT"); });
}

// Returns the MBR if it could be read, so that the caller can check its table. `keep` gets that
// sector first and then the scanned ones that could be read, at most five in all, each after its
// report lines.
std::optional<SectorBuffer> ScanDisk(BiosDisk& disk, const DriveGeometry& drive, ScanReport& report,
                                     const std::function<void(const SectorBuffer&)>& keep, ScanObserver* observer) {
  const mbr::DiskGeometry& g = drive.Geometry;
  report.SetGeometry(g.Heads, g.SectorsPerTrack);

  // T = sectors x cylinders x heads, in 32-bit arithmetic as the disk tools count
  const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(g.SectorsPerTrack) * g.Cylinders * g.Heads);
  report.ReportLine(0, "Total number of sectors: " + IntToText(total, -1) + " ($" +
                           HexLong(static_cast<uint32_t>(total)) + ")");
  if (observer) observer->Total(total);

  SectorBuffer sector{};
  std::optional<SectorBuffer> mbrSector;
  if (ReadMbr(disk, drive.Drive, sector)) {
    report.ReportLine(0, "");
    report.ReportLine(0, "Master boot record:");
    report.ReportLine(0, kSeparatorLine);
    for (int i = 1; i <= mbr::kEntryCount; ++i) report.ReportPartitionEntry(0, i, 0, 0, TableEntry(sector, i));
    keep(sector);
    mbrSector = sector;
    if (observer) observer->Mbr(sector);
  }

  report.ReportLine(0, "");
  report.ReportLine(0, "Scanned boot sectors:");
  PartitionScanner scanner(report, [&](uint32_t lba, SectorBuffer& b) { return ReadSector(disk, drive, lba, b); });
  if (observer) scanner.SetChainObserver([observer](const ChainEvent& e) { observer->Chain(e); });

  // The scan starts at cylinder 0, head 1, sector 1: the second track (16-bit arithmetic).
  int32_t position = static_cast<uint16_t>(ChsToLba(g, 0, 1, 1));
  for (int step = 1; step <= 4; ++step) {
    // Step 1 runs whatever the position is; later steps need one on the disk, so a -1 from
    // ExamineScannedSector leaves the rest of the loop idle. With 63 sectors per track the scan
    // starts at 63, and a FAT total of 1000 there puts step 2 at 1063.
    if (step > 1 && !(position >= 0 && position < total)) continue;
    const auto at = static_cast<uint32_t>(position);
    if (!ReadSector(disk, drive, at, sector)) {
      // the position stays: the next step tries the same sector again
      report.ReportReadError(step == 1 ? 0 : 2, at);
      if (observer) observer->Step(step, at, nullptr);
      continue;
    }
    if (observer) observer->Step(step, at, &sector);
    // This call changes `position`, which is why `at` was taken before it. The chain walk reads
    // into a buffer of its own, so `sector` still holds this step's sector when `keep` gets it.
    const ScannedKind kind = scanner.ExamineScannedSector(position, sector);
    if (observer) observer->StepFound(kind, position);
    keep(sector);
  }
  return mbrSector;
}

namespace {

// Writes the recovered table as an MBR image: the header as vorstal saves it.
// False when nothing was found, so no image is written.
bool SaveRecoveredImage(const RecoveryResult& recovery, const DriveGeometry& drive, const std::string& name,
                        Terminal* screen) {
  if (recovery.Plan.Entries() == 0) {
    if (screen) screen->WriteLine("No partition found: no recovered table written");
    return false;
  }
  // Missing boot code is only mentioned; the image is written all the same.
  if (screen && recovery.BootFrom == RecoveryResult::BootArea::None) {
    screen->WriteUtf8("No boot code for the recovered table (" + recovery.DefaultMbrError + ")");
    screen->EndLine();
  }
  DosFileWriter file(name);
  file.Write(mbr::MbrImage::FromParts(drive.Geometry, recovery.Mbr).Bytes());
  file.Commit();
  if (screen) {
    screen->WriteUtf8("Recovered table saved to " + name);
    screen->EndLine();
  }
  return true;
}

// The JSON document in one piece on its file descriptor.
void WriteDocument(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader is gone; the files are written all the same
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int RunMirkdale(const std::vector<std::string>& args, BiosDisk& disk, Terminal& console,
                const std::string& defaultMbr, int jsonFd) {
  const ScanOptions options = ParseScanArguments(args);
  if (!options.Error.empty()) return kExitUsage;  // the program's main names the fault
  if (options.Usage) {
    for (const char* line : kUsage) console.WriteLine(line);
    return 0;
  }
  if (options.Version) {
    console.WriteLine(MirkdaleVersionText());
    return 0;
  }

  // "scan.txt /p", "scan.mbr /r": that file would be written over the sectors just saved.
  const auto replacesBinary = [&](const std::string& name, const char* what) {
    if (name != options.BinaryName) return false;
    console.WriteUtf8(std::string("The ") + what + " would replace the binary file " + options.BinaryName +
                      "; give the binary file another extension");
    console.EndLine();
    return true;
  };
  // The names are compared before a file is created, so a refused run leaves nothing behind:
  // "scan.txt /p" makes both names SCAN.TXT.
  const std::string protocolName = options.Protocol ? ProtocolFileName(options.BinaryName) : std::string();
  if (options.Protocol && replacesBinary(protocolName, "protocol file")) return kExitSameFileNames;
  const std::string imageName = options.Recover ? RecoveredImageName(options.BinaryName) : std::string();
  if (options.Recover && replacesBinary(imageName, "recovered table")) return kExitSameFileNames;

  // With --json the document takes the screen's place: the report's lines go
  // only into the protocol, and what the screen alone would say is in the document.
  std::optional<ScanJson> json;
  if (options.Json) json.emplace(options.Disk, MBR_PROJECT_VERSION);
  // Null under --json, so each use of `screen` has to be guarded.
  Terminal* screen = json ? nullptr : &console;

  // The output files are opened before the disk is read: a name that cannot be written fails at
  // once, not after a long scan.
  DosFileWriter binary(options.BinaryName);
  auto appendSector = [&binary](const SectorBuffer& s) { binary.Write(std::span<const uint8_t>(s.data(), s.size())); };
  std::unique_ptr<ProtocolFile> protocol;
  if (options.Protocol) protocol = std::make_unique<ProtocolFile>(protocolName);

  ScanReport report([&](const std::string& line) {
    if (screen) screen->WriteLine(line);
    if (protocol) protocol->Line(line);
  });
  report.ReportLine(0, kTitle);
  report.ReportLine(0, std::string(55, '='));

  // The first writer reaches the screen alone; the second goes through the report and so into the
  // protocol as well.
  const GeometryResult found = DetermineGeometry(
      options.Disk, disk, [&](const std::string& line) { if (screen) screen->WriteLine(line); },
      [&](const std::string& line) { report.ReportLine(0, line); });
  if (json) {
    // The image name stays empty because it is not yet known whether an image will be written;
    // Files is called again near the end with the result. A run that ends on a geometry error
    // needs the other names here.
    json->Files(options.BinaryName, protocolName, "");
    json->Geometry(found);
  }
  if (found.Status != GeometryStatus::Ok) {
    // The files stay behind as created, the binary file empty.
    binary.Commit();
    if (protocol) protocol->Commit();
    // 0 heads or 0 sectors leave nothing to address or divide by.
    const bool zero = found.Status == GeometryStatus::ZeroGeometry;
    const std::string error = zero ? "Error: disk " + IntToText(options.Disk, 0) +
                                         " reports 0 heads or 0 sectors per track"
                                   : "Error reading disk format";
    if (screen) screen->WriteLine(error);
    if (json) {
      json->Error(error);
      WriteDocument(jsonFd, json->Text());
    }
    return zero ? kExitZeroGeometry : 0;
  }
  const std::optional<SectorBuffer> mbrSector =
      ScanDisk(disk, found.Drive, report, appendSector, json ? &*json : nullptr);
  // The check of the table is for the screen only: the protocol holds the report.
  if (mbrSector) {
    const std::optional<uint64_t> diskSectors = BiosDiskSectors(disk, found.Drive);
    if (screen) WriteTableCheckBlock(*screen, *mbrSector, found.Drive, diskSectors);
    if (json) json->Findings(mbr::CheckTable(*mbrSector, mbr::DiskFacts{found.Drive.Geometry, diskSectors}), diskSectors);
  }
  std::optional<RecoveryResult> recovery;
  if (options.Recover) {
    // The recovery's lines go through the same report, so this has to come before the protocol is
    // committed.
    recovery = RecoverPartitionTable(disk, found.Drive, defaultMbr);
    ReportRecovery(report, recovery->Outcome, recovery->Plan);
  }

  // The scan's files are committed before the recovered image is written, so a failure there does
  // not cost them.
  binary.Commit();
  if (screen) {
    screen->WriteUtf8("Data saved to " + options.BinaryName);
    screen->EndLine();
  }
  if (protocol) {
    protocol->Commit();
    if (screen) {
      screen->WriteUtf8("Protocol saved to " + protocolName);
      screen->EndLine();
    }
  }
  const bool imageWritten = recovery && SaveRecoveredImage(*recovery, found.Drive, imageName, screen);
  if (json) {
    json->Files(options.BinaryName, protocolName, imageWritten ? imageName : "");
    if (recovery) json->Recovery(*recovery, imageWritten);
    // Written last, when the files are in place and it is known whether there is an image.
    WriteDocument(jsonFd, json->Text());
  }
  return 0;
}

}  // namespace dos
