#include "mirkdale/mirkdalerun.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "bios/geometry.h"
#include "cli/exitcodes.h"
#include "cli/mirkdaleoptions.h"
#include "cli/tablefindings.h"
#include "dos/console.h"
#include "dos/dosfile.h"
#include "dos/dostext.h"
#include "mbr/ebrchainfile.h"
#include "mbr/tablecheck.h"
#include "mirkdale/scanjson.h"
#include "recovery/recoveryreport.h"
#include "scan/scanner.h"

namespace dos {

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
  explicit ProtocolFile(const std::string& path) : file_(path) {}
  void Line(const std::string& line) {
    pending_ += line;
    pending_ += "\r\n";
    if (pending_.size() >= kChunk) Flush();
  }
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

// Writes the recovered table as an MBR image: the header as vorstal saves it.
// False when nothing was found, so no image is written.
bool SaveRecoveredImage(const RecoveryResult& recovery, const DriveGeometry& drive, const std::string& name,
                        Terminal* screen) {
  if (recovery.Plan.Entries() == 0) {
    if (screen) screen->WriteLine("No partition found: no recovered table written");
    return false;
  }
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
  // The logical partitions live in the chain of EBRs, beside the image.
  if (recovery.Chain) {
    const std::string chainName = mbr::ChainFileName(name);
    DosFileWriter chain(chainName);
    chain.Write(mbr::EncodeChainFile(*recovery.Chain));
    chain.Commit();
    if (screen) {
      const std::size_t n = recovery.Chain->Records.size();
      screen->WriteUtf8(GroupedNumber(n) + (n == 1 ? " logical partition saved to " : " logical partitions saved to ") +
                        chainName);
      screen->EndLine();
    }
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
  const std::string protocolName = options.Protocol ? ProtocolFileName(options.BinaryName) : std::string();
  if (options.Protocol && replacesBinary(protocolName, "protocol file")) return kExitSameFileNames;
  const std::string imageName = options.Recover ? RecoveredImageName(options.BinaryName) : std::string();
  if (options.Recover && replacesBinary(imageName, "recovered table")) return kExitSameFileNames;
  if (options.Recover && replacesBinary(mbr::ChainFileName(imageName), "recovered chain file"))
    return kExitSameFileNames;

  // With --json the document takes the screen's place: the report's lines go
  // only into the protocol, and what the screen alone would say is in the document.
  std::optional<ScanJson> json;
  if (options.Json) json.emplace(options.Disk, MBR_PROJECT_VERSION);
  Terminal* screen = json ? nullptr : &console;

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

  const GeometryResult found = DetermineGeometry(
      options.Disk, disk, [&](const std::string& line) { if (screen) screen->WriteLine(line); },
      [&](const std::string& line) { report.ReportLine(0, line); });
  if (json) {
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
    recovery = RecoverPartitionTable(disk, found.Drive, defaultMbr);
    ReportRecovery(report, *recovery);
  }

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
    WriteDocument(jsonFd, json->Text());
  }
  return 0;
}
}  // namespace dos
