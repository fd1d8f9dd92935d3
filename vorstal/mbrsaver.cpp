#include "vorstal/mbrsaver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "dos/argname.h"
#include "cli/cmdline.h"
#include "dos/dosfile.h"
#include "dos/dosname.h"
#include "dos/dostext.h"
#include "bios/geometry.h"
#include "cli/longoptions.h"
#include "mbr/ebrchainfile.h"
#include "mbr/imagefingerprint.h"
#include "mbr/mbrimage.h"
#include "vorstal/chainplan.h"
#include "vorstal/diskchain.h"
#include "vorstal/earlierbackup.h"
#include "vorstal/gptsave.h"
#include "vorstal/restoremark.h"

namespace dos {

std::vector<std::string> VorstalUsage(bool help) {
  static const char* const kUsage[] = {
      "Calling: VORSTAL [<filename>] [/restore] [/d:n]",
      "   <filename> : where to save the MBR",
      "                Default name: SAVE.MBR",
      "                Default extension: MBR",
      "   Options:",
      "     /restore : restore the MBR saved as <filename>",
      "     /d:n     : use disk number n (0,1,..)",
      "     /table   : restore only the partition table (bytes 446-511)",
      "     /code    : restore only the boot code (bytes 0-439)",
      "   A restore first saves the disk's MBR beside <filename> with extension UND.",
      "   Long options: --restore --table --code --disk=n --version --help",
  };
  std::vector<std::string> lines(std::begin(kUsage), std::end(kUsage));
  if (!help) return lines;
  lines.front() = "Calling: VORSTAL [<filename>] [/restore [/table] [/code]] [/d:n]";
  lines.push_back("   A save writes the EBRs of the logical partitions beside <filename> with");
  lines.push_back("   extension EBR (the chain file); a restore writes them back after the MBR.");
  lines.push_back("   A save of a disk with a GUID partition table writes it with extension GPT;");
  lines.push_back("   a restore writes it back after the MBR, kept in the undo files for undo.");
  for (const char* line : BiosDisksHelpLines()) lines.push_back(line);
  return lines;
}

namespace {

// The line of a save whose chain this BIOS could not restore (or not even
// read whole); nullopt when it can.
std::optional<std::string> UnrestorableChainText(const DiskChain& chain, const DriveGeometry& drive) {
  if (chain.Walk.Stop == mbr::ChainStop::ReadFailed &&
      ReachOf(drive, chain.Walk.StopAt) == SectorReach::BeyondCylinder1023)
    return "The chain of logical partitions beyond cylinder 1023 cannot be saved or restored through this BIOS: it "
           "has no Int 13 extensions";
  for (const mbr::ChainLink& record : chain.File.Records)
    if (const std::optional<std::string> reach = ReachRefusal(drive, record.Table))
      return "The chain cannot be restored through this BIOS: its EBR at sector " + std::to_string(record.Table) +
             " " + *reach;
  return std::nullopt;
}

void Save(const VorstalOptions& o, BiosDisk& disk, const DriveGeometry& drive, Terminal& screen) {
  // A save replaces nothing of an undo pair; it only tells of a restore that did not end.
  if (const std::optional<InterruptedRestore> interrupted = InterruptedRestoreOf(o.FileName)) {
    if (!interrupted->Image.empty()) {
      screen.Write("A restore of ");
      screen.WriteUtf8(interrupted->Image);
      screen.Write(" was interrupted");
    } else {
      screen.Write("A restore was interrupted");
    }
    screen.Write(": the disk may hold part of it; ");
    screen.WriteUtf8(interrupted->Undo);
    screen.Write(" brings the disk back");
    screen.EndLine();
  }
  SectorBuffer sector{};
  if (!ReadMbr(disk, drive.Drive, sector)) {
    screen.WriteLine("Error reading boot sector");
    return;
  }
  // The logical partitions live outside sector 0: their chain of EBRs goes
  // into a file of its own beside the image.
  std::optional<DiskChain> chain = ReadDiskChain(disk, drive, sector);
  const mbr::MbrImage image = mbr::MbrImage::FromParts(drive.Geometry, sector);
  // The chain file names its image by the image's fingerprint.
  if (chain) chain->File.Fingerprint = mbr::FingerprintOf(image.Bytes());
  const std::optional<std::vector<uint8_t>> chainBytes =
      chain ? std::optional(mbr::EncodeChainFile(chain->File)) : std::nullopt;
  // An earlier backup that differs is kept before anything is replaced, and
  // a chain file of an earlier save is never left beside a save without one.
  const KeptBackup kept = KeepEarlierBackup(o.FileName, image.Bytes(), chainBytes);
  const std::string chainName = mbr::ChainFileName(o.FileName);
  // The companions before the image, each naming it by its fingerprint: a
  // save that fails or is killed between them leaves the earlier image
  // beside companions that are not its own, which a restore refuses; never
  // the new image beside an earlier companion.
  const std::optional<GptSave> gpt = ReadGptSave(disk, drive, sector, o.FileName, image.Bytes());
  if (gpt) WriteGptSave(*gpt);
  if (chain) {
    DosFileWriter chainFile(chainName);
    chainFile.Write(*chainBytes);
    chainFile.Commit();
  } else if (!kept.Chain.empty()) {
    RemoveToolFile(chainName, "kept as " + kept.Chain);
  }
  DosFileWriter file(o.FileName);
  file.Write(image.Bytes());
  file.Commit();
  screen.Write("MBR saved to ");
  screen.WriteUtf8(o.FileName);
  screen.EndLine();
  if (gpt)
    for (const std::string& line : gpt->Lines) {
      screen.WriteUtf8(line);
      screen.EndLine();
    }
  if (chain) {
    screen.Write(LogicalPartitionCount(chain->Walk.Logical.size()) + " saved to ");
    screen.WriteUtf8(chainName);
    screen.EndLine();
    if (const std::optional<std::string> stop = ChainStopText(chain->Walk)) screen.WriteLine("Warning: " + *stop);
    if (const std::optional<std::string> unrestorable = UnrestorableChainText(*chain, drive))
      screen.WriteLine(*unrestorable);
  }
  if (kept.Any()) {
    screen.Write("The earlier backup is kept as ");
    screen.WriteUtf8(kept.Image.empty() ? kept.Chain : kept.Image);
    if (!kept.Image.empty() && !kept.Chain.empty()) {
      screen.Write(" and ");
      screen.WriteUtf8(kept.Chain);
    }
    screen.EndLine();
  }
}

// A word that was no option most likely meant one ("/Restore", "-help"):
// saving anyway would replace a backup the user wanted to use. Where there is
// no file yet nothing is lost, and the save goes on as it always did.
bool KeepsFileForIgnoredArguments(const VorstalOptions& o, const LineWriter& diagnostics) {
  if (o.Restore || o.IgnoredArguments.empty()) return false;
  // The chain file too: it is the other half of a backup.
  std::string existing;
  for (const std::string& name : {o.FileName, mbr::ChainFileName(o.FileName), mbr::GptFileName(o.FileName)}) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) {
      existing = name;
      break;
    }
  }
  if (existing.empty()) return false;
  std::string words;
  for (const std::string& w : o.IgnoredArguments) words += (words.empty() ? "" : ", ") + w;
  if (diagnostics)
    diagnostics(words + (o.IgnoredArguments.size() == 1 ? " is not an option; " : " are not options; ") + existing +
                " already exists and is kept (a restore is \"/restore\"; \"vorstal --help\" lists the options)");
  return true;
}

}  // namespace

int RunVorstal(const VorstalOptions& o, BiosDisk& disk, Terminal& screen, const LineWriter& diagnostics) {
  if (o.Usage) {
    for (const std::string& line : VorstalUsage(o.LongHelp)) screen.WriteLine(line);
    return 0;
  }
  if (o.Version) {
    screen.WriteLine(VersionLine("vorstal"));
    return 0;
  }
  if (KeepsFileForIgnoredArguments(o, diagnostics)) return kExitUsage;
  const auto line = [&](const std::string& l) { screen.WriteLine(l); };
  const GeometryResult g = DetermineGeometry(o.DiskIndex, disk, line, line);
  if (g.Status == GeometryStatus::ParametersFailed) {
    screen.WriteLine("Error reading disk format");
    return 0;
  }
  if (g.Status == GeometryStatus::ZeroGeometry) {
    screen.WriteLine("Error: disk " + IntToText(o.DiskIndex, 0) + " reports 0 heads or 0 sectors per track");
    return kExitZeroGeometry;
  }
  if (o.Restore) {
    RestoreMbr(o.FileName, o.Parts, disk, g.Drive, screen, diagnostics);
  } else {
    Save(o, disk, g.Drive, screen);
  }
  return 0;
}

}  // namespace dos
