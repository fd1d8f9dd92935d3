#include "mirkdale/mirkdalerun.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "cli/exitcodes.h"
#include "cli/gptfindings.h"
#include "cli/longoptions.h"
#include "cli/runfiles.h"
#include "cli/tablefindings.h"
#include "dos/console.h"
#include "dos/dosfile.h"
#include "dos/dostext.h"
#include "mbr/bootrepairfile.h"
#include "mbr/ebrchainfile.h"
#include "mbr/imagefingerprint.h"
#include "mbr/gptfile.h"
#include "mbr/imagefingerprint.h"
#include "mirkdale/outputformats.h"
#include "mirkdale/runoutputs.h"
#include "mirkdale/tableview.h"
#include "recovery/gptrepair.h"
#include "scan/scanner.h"

namespace dos {

namespace {

constexpr const char* const kUsage[] = {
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

// The files a run replaces, named beside the binary file.
struct FileNames {
  std::string Binary, Protocol, Image, Chain, Gpt, BootRepair;
};

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items, const std::string& quote) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + quote + items[i] + quote;
  return text;
}

// An argument that was skipped must not cost the user the files of an earlier
// run: "scan /save" meant something, and the binary and protocol files of
// that earlier scan may be all that is left of a disk's old table. Where none
// of them exists the run goes on as the DOS tool's did.
bool KeepsFilesForIgnoredArguments(const ScanOptions& options, const FileNames& names, const LineWriter& diagnostics) {
  if (options.IgnoredArguments.empty()) return false;
  std::vector<std::string> existing;
  for (const std::string* name : {&names.Binary, &names.Protocol, &names.Image, &names.Chain, &names.Gpt, &names.BootRepair}) {
    std::error_code ec;
    if (!name->empty() && std::filesystem::symlink_status(*name, ec).type() != std::filesystem::file_type::not_found)
      existing.push_back(*name);
  }
  if (existing.empty()) return false;
  const bool one = options.IgnoredArguments.size() == 1;
  diagnostics(Listed(options.IgnoredArguments, "\"") + (one ? " is no option" : " are no options") + " of mirkdale: " +
              Listed(existing, "") + (existing.size() == 1 ? " is" : " are") +
              " kept and nothing is written (see mirkdale --help)");
  return true;
}

// Ends the run with the outputs' verdict: standard output that could not be
// written is a failure, as the screen's is. The folder of the files written is
// flushed once for all of them first: a failure there is a file error.
int Finish(RunOutputs& out, const RunFiles& files, int code, const LineWriter& diagnostics,
           mbr::FolderFlushBatch& batch) {
  FinishFolderFlushes(batch);
  if (const int err = out.Finish(files)) {
    diagnostics(ScreenWriteError(err).what());
    return kExitScreenFailed;
  }
  return code;
}

// The run after the checks of the command line, in the order things happen.
int Report(const ScanOptions& options, const FileNames& names, BiosDisk& disk, DosFileWriter& binary,
           RunOutputs& out, const std::string& defaultMbr, const LineWriter& diagnostics,
           mbr::FolderFlushBatch& batch) {
  const auto keep = [&binary](const SectorBuffer& s) { binary.Write(std::span<const uint8_t>(s.data(), s.size())); };
  ScanReport report([&out](std::size_t indent, std::string_view text) { out.ReportLine(indent, text); });
  report.ReportLine(0, kTitle);
  report.ReportLine(0, std::string(55, '='));

  const GeometryResult found = DetermineGeometry(
      options.DiskIndex, disk, [&](const std::string& line) { out.BiosNote(line); },
      [&](const std::string& line) { report.ReportLine(0, line); });
  out.Geometry(found);
  RunFiles files{names.Binary, names.Protocol, "", "", ""};
  if (found.Status != GeometryStatus::Ok) {
    // The files stay behind as created, the binary file empty.
    binary.Commit(&batch);
    // 0 heads or 0 sectors leave nothing to address or divide by.
    const bool zero = found.Status == GeometryStatus::ZeroGeometry;
    out.GeometryFailed(zero ? "Error: disk " + IntToText(options.DiskIndex, 0) + " reports 0 heads or 0 sectors per track"
                            : "Error reading disk format");
    return Finish(out, files, zero ? kExitZeroGeometry : 0, diagnostics, batch);
  }

  const DriveGeometry& drive = found.Drive;
  const std::optional<SectorBuffer> mbrSector = ScanDisk(disk, drive, report, keep, &out);
  // With /r, a GPT with one copy intact is rebuilt from it instead of a search.
  std::optional<GptRepair> gptRepair;
  if (mbrSector) {
    const std::optional<uint64_t> diskSectors = BiosDiskSectors(disk, drive);
    out.TableCheck(*mbrSector, drive, diskSectors);
    const auto read = [&](uint64_t lba, mbr::SectorBytes& sector) {
      return lba <= UINT32_MAX && ReadSector(disk, drive, static_cast<uint32_t>(lba), sector);
    };
    // where the scan begins: cylinder 0, head 1, sector 1 (16-bit arithmetic, as the scan's)
    const auto scanStart = static_cast<uint16_t>(ChsToLba(drive.Geometry, 0, 1, 1));
    if (const std::optional<TableView> view = ReadTableView(*mbrSector, read, scanStart)) out.Table(*view);
    if (const std::optional<mbr::GptReading> gpt = ReadDiskGpt(disk, drive, diskSectors)) {
      if (const std::optional<GptView> view = MakeGptView(*gpt, *mbrSector, *diskSectors)) out.Gpt(*view);
      if (options.Recover) gptRepair = PlanGptRepair(*gpt, *diskSectors, *mbrSector, drive.Geometry);
    }
  }
  std::optional<RecoveryResult> recovery;
  if (options.Recover && !gptRepair) {
    recovery = RecoverPartitionTable(disk, drive, defaultMbr);
    out.Recovery(*recovery);
  }

  binary.Commit(&batch);
  out.BinarySaved(names.Binary);
  out.ReportComplete();
  if (recovery) {
    // Nothing found: no image, so that an empty table is never restored by mistake.
    // Nor over a GPT that has a good copy: the report says so.
    const bool write = recovery->ImageWanted();
    out.RecoveredImage(*recovery, write ? names.Image : "");
    if (write) {
      const mbr::MbrImage recovered = mbr::MbrImage::FromParts(drive.Geometry, recovery->Mbr);
      // The boot sectors to put back come first: an image is never left
      // beside an older boot repair file by a run that failed between them.
      // The file names the image by its fingerprint.
      if (!recovery->Repairs.Records.empty()) {
        DosFileWriter repairs(names.BootRepair);
        repairs.Write(mbr::EncodeBootRepairFile(
            mbr::BootRepairFile{mbr::FingerprintOf(recovered.Bytes()), recovery->Repairs.Records}));
        repairs.Commit(&batch);
        files.RecoveredBootRepair = names.BootRepair;
      }
      // The logical partitions live in the chain of EBRs, beside the image.
      // The chain file goes first and names the image by its fingerprint: a
      // run that fails or is killed between the two never leaves the new
      // image beside the chain file of an earlier run.
      if (recovery->Chain) {
        mbr::ChainFile bound = *recovery->Chain;
        bound.Fingerprint = mbr::FingerprintOf(recovered.Bytes());
        DosFileWriter chain(names.Chain);
        chain.Write(mbr::EncodeChainFile(bound));
        chain.Commit(&batch);
        files.RecoveredChain = names.Chain;
      } else {
        RemoveToolFile(names.Chain, "the chain file of an earlier recovery");
      }
      DosFileWriter image(names.Image);
      image.Write(recovered.Bytes());
      image.Commit(&batch);
      files.RecoveredImage = names.Image;
      out.RecoveredImageSaved(*recovery, names.Image);
    }
  }
  if (gptRepair) {
    // The GPT file first: it names the image by its fingerprint. A chain
    // file of an earlier recovery is no part of this image.
    RemoveToolFile(names.Chain, "the chain file of an earlier recovery");
    const std::string& gptName = names.Gpt;
    DosFileWriter gptFile(gptName);
    gptFile.Write(mbr::EncodeGptFile(gptRepair->File));
    gptFile.Commit(&batch);
    DosFileWriter image(names.Image);
    image.Write(mbr::MbrImage::FromParts(drive.Geometry, gptRepair->Mbr).Bytes());
    image.Commit(&batch);
    files.RecoveredImage = names.Image;
    out.GptRepaired(*gptRepair, names.Image, gptName);
  }
  return Finish(out, files, 0, diagnostics, batch);
}

}  // namespace

std::span<const char* const> MirkdaleUsage() { return kUsage; }

std::vector<std::string> MirkdaleHelp() {
  std::vector<std::string> lines(std::begin(kUsage), std::end(kUsage));
  lines.front() = "Calling: MIRKDALE [<filename>] [/d:n] [/p] [/r]";
  for (const char* line : BiosDisksHelpLines()) lines.push_back(line);
  return lines;
}

int RunMirkdale(const ScanOptions& options, BiosDisk& disk, Terminal& console, const LineWriter& diagnostics,
                const std::string& defaultMbr, int outputFd) {
  const LineWriter diagnostic = diagnostics ? diagnostics : [](const std::string& line) {
    std::fprintf(stderr, "mirkdale: %s\n", line.c_str());
  };
  if (!options.UsageError.empty()) return kExitUsage;  // the program's main names the fault
  if (options.Usage) {
    if (options.LongHelp) {
      for (const std::string& line : MirkdaleHelp()) console.WriteLine(line);
    } else {
      for (const char* line : MirkdaleUsage()) console.WriteLine(line);
    }
    return 0;
  }
  if (options.Version) {
    console.WriteLine(MirkdaleVersionText());
    return 0;
  }

  // The names the disk check of the program's main was given.
  const MirkdaleRunFiles run = MirkdaleFilesOf(options);
  const FileNames names{run.Binary,           run.Protocol,         run.Recovered.Image,
                        run.Recovered.Chain, run.Recovered.Gpt,    run.Recovered.BootRepair};
  if (KeepsFilesForIgnoredArguments(options, names, diagnostic)) return kExitUsage;
  // "scan.txt /p", "scan.mbr /r": that file would be written over the sectors just saved.
  const auto replacesBinary = [&](const std::string& name, const char* what) {
    if (name.empty() || name != options.BinaryName) return false;
    console.WriteUtf8(std::string("The ") + what + " would replace the binary file " + options.BinaryName +
                      "; give the binary file another extension");
    console.EndLine();
    return true;
  };
  if (replacesBinary(names.Protocol, "protocol file") || replacesBinary(names.Image, "recovered table") ||
      replacesBinary(names.Chain, "recovered chain file") || replacesBinary(names.Gpt, "recovered GPT file") ||
      replacesBinary(names.BootRepair, "boot repair file"))
    return kExitSameFileNames;

  // The files of the run are each flushed before their rename, their folder
  // once at the end.
  mbr::FolderFlushBatch batch;
  std::optional<DosFileWriter> binary;
  RunOutputs outputs;
  try {
    binary.emplace(options.BinaryName);
    outputs = OutputsFor({options, console, names.Protocol, outputFd, &batch});
  } catch (const DosFileError& e) {
    // No document was begun: a format of its own on standard output still
    // gives one, with the reason.
    if (const auto failed = FormatOf(options).WriteFailedRun) failed(outputFd, options, e.what());
    throw;
  }
  try {
    return Report(options, names, disk, *binary, outputs, defaultMbr, diagnostic, batch);
  } catch (const std::exception& e) {
    // A file that cannot be written ends the run; what the outputs said stays whole.
    outputs.Abort(e.what());
    throw;
  }
}

}  // namespace dos
