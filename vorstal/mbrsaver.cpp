#include "vorstal/mbrsaver.h"

#include <algorithm>

#include "dos/argname.h"
#include "cli/cmdline.h"
#include "dos/dosfile.h"
#include "dos/dosname.h"
#include "dos/dostext.h"
#include "bios/geometry.h"
#include "cli/longoptions.h"
#include "mbr/mbrimage.h"

namespace dos {

void WriteVorstalUsage(Terminal& screen) {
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
  for (const char* line : kUsage) screen.WriteLine(line);
}

namespace {

void Save(const VorstalOptions& o, BiosDisk& disk, const DriveGeometry& drive, Terminal& screen) {
  SectorBuffer sector{};
  if (!ReadMbr(disk, drive.Drive, sector)) {
    screen.WriteLine("Error reading boot sector");
    return;
  }
  const mbr::MbrImage image = mbr::MbrImage::FromParts(drive.Geometry, sector);
  DosFileWriter file(o.FileName);
  file.Write(image.Bytes());
  file.Commit();
  screen.Write("MBR saved to ");
  screen.WriteUtf8(o.FileName);
  screen.EndLine();
}

}  // namespace

std::vector<std::string> VorstalFiles(const VorstalOptions& o) {
  if (!o.Restore) return {o.FileName};
  const std::string image = FindDosName(o.FileName);
  return {image, UndoFileName(image)};
}

int RunVorstal(const VorstalOptions& o, BiosDisk& disk, Terminal& screen, const LineWriter& diagnostics) {
  if (o.Usage) {
    WriteVorstalUsage(screen);
    return 0;
  }
  if (o.Version) {
    screen.WriteLine(VersionLine("vorstal"));
    return 0;
  }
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
