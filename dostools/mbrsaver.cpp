#include "dostools/mbrsaver.h"

#include <algorithm>

#include "dostools/argname.h"
#include "dostools/cmdline.h"
#include "dostools/dosfile.h"
#include "dostools/dosname.h"
#include "dostools/dostext.h"
#include "dostools/geometry.h"
#include "mbr/mbrimage.h"

namespace dos {

VorstalOptions ParseVorstalArguments(const std::vector<std::string>& args) {
  VorstalOptions o;
  for (const std::string& arg : args) {
    if (arg == "--help") {
      o.Usage = true;
      return o;
    }
    if (IsOptionWord(arg)) {
      // Only the exact word, in lower case: "/Restore" is the ignored letter R.
      if (std::string_view(arg).substr(1) == "restore") {
        o.Restore = true;
        continue;
      }
      const OptionWord option = SplitOptionWord(arg);
      if (option.Letter == 'D') {
        o.DiskIndex = ParseDiskIndex(option.Value);
      } else if (option.Letter == '?') {
        o.Usage = true;
        return o;
      }
      continue;
    }
    o.FileName = ApplyNameRule(arg, [](std::string_view n) { return ComposeDosFileName(n, "mbr"); });
  }
  return o;
}

void WriteVorstalUsage(Terminal& screen) {
  static const char* const kUsage[] = {
      "Calling: VORSTAL [<filename>] [/restore] [/d:n]",
      "   <filename> : where to save the MBR",
      "                Default name: SAVE.MBR",
      "                Default extension: MBR",
      "   Options:",
      "     /restore : restore the MBR saved as <filename>",
      "     /d:n     : use disk number n (0,1,..)",
  };
  for (const char* line : kUsage) screen.WriteLine(line);
}

namespace {

bool Confirmed(Terminal& screen) {
  const int key = screen.ReadKey();
  const bool yes = key == 'y' || key == 'Y';
  screen.WriteLine(yes ? "YES" : "NO");
  return yes;
}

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

void Restore(const VorstalOptions& o, BiosDisk& disk, const DriveGeometry& drive, Terminal& screen) {
  // The file is looked up as DOS would, without regard to case, and the
  // question names the file that will be read.
  const std::string fileName = FindDosName(o.FileName);
  screen.Write("Restore MBR to ");
  screen.WriteUtf8(fileName);
  screen.Write(" - Confirm (Y/N):");
  if (!Confirmed(screen)) return;

  const std::vector<std::string> spellings = DosNameMatches(fileName);
  if (spellings.size() > 1) {
    std::string names;
    for (const std::string& n : spellings) names += (names.empty() ? "" : ", ") + n;
    throw DosFileError(kFileNotFound, FileStep::Open,
                       "cannot open " + fileName + ": several files differ from it only in case: " + names);
  }
  // The whole image is in memory before the disk is touched.
  const std::vector<uint8_t> content = ReadFileStart(fileName, mbr::kImageSize);
  const auto image = mbr::MbrImage::FromFileBytes(content);
  const auto expected = mbr::EncodeGeometry(drive.Geometry);
  if (!std::equal(expected.begin(), expected.end(), image->Bytes().begin())) {
    screen.WriteLine("The saved MBR does not match the characteristics of Drive " + IntToText(drive.Index, 0) + "!");
    screen.Write("Restore anyway - Confirm (Y/N): ");
    if (!Confirmed(screen)) return;
  }
  SectorBuffer sector{};
  std::copy(image->Sector().begin(), image->Sector().end(), sector.begin());
  screen.WriteLine(WriteMbr(disk, drive.Drive, sector) ? "MBR successfully restored!" : "Error writing MBR to disk!");
}

}  // namespace

int RunVorstal(const VorstalOptions& o, BiosDisk& disk, Terminal& screen) {
  if (o.Usage) {
    WriteVorstalUsage(screen);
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
    Restore(o, disk, g.Drive, screen);
  } else {
    Save(o, disk, g.Drive, screen);
  }
  return 0;
}

}  // namespace dos
