/*
 * Reads vorstal's command line and carries out the save or the restore. ParseVorstalArguments
 * fills one VorstalOptions through three handlers, for long options, DOS options and names.
 * RunVorstal acts on it: usage and version requests come first, then the geometry, which a save
 * and a restore both need. The restore itself is RestoreMbr's work. RunVorstal does not look at
 * UsageError, so that has to be dealt with before the call.
 */
#include "dostools/mbrsaver.h"

#include <algorithm>

#include "dostools/argname.h"
#include "dostools/cmdline.h"
#include "dostools/dosfile.h"
#include "dostools/dosname.h"
#include "dostools/dostext.h"
#include "dostools/geometry.h"
#include "dostools/longoptions.h"
#include "mbr/mbrimage.h"

namespace dos {

namespace {

constexpr LongOption kLongOptions[] = {
    {"restore"}, {"table"}, {"code"}, {"disk", true}, {"help"}, {"version"},
};

}  // namespace

VorstalOptions ParseVorstalArguments(const std::vector<std::string>& args) {
  VorstalOptions o;
  ArgumentHandlers on;
  // A name without a branch of its own would count as "version" and end the reading, so a new
  // entry in kLongOptions needs a branch here.
  on.Long = [&](const LongOptionWord& word) {
    if (word.Name == "restore") {
      o.Restore = true;
    } else if (word.Name == "table") {
      o.Parts.Table = true;
    } else if (word.Name == "code") {
      o.Parts.Code = true;
    } else if (word.Name == "disk") {
      const auto n = ReadDiskOption(word, o.UsageError);
      if (!n) return ArgumentStep::Stop;
      o.DiskIndex = *n;
    } else {
      (word.Name == "help" ? o.Usage : o.Version) = true;
      return ArgumentStep::Stop;
    }
    return ArgumentStep::Next;
  };
  on.Dos = [&](const std::string& arg) {
    // Only the exact words, in lower case: "/Restore" is the ignored letter R.
    const std::string_view word = std::string_view(arg).substr(1);
    if (word == "restore" || word == "table" || word == "code") {
      (word == "restore" ? o.Restore : word == "table" ? o.Parts.Table : o.Parts.Code) = true;
      return ArgumentStep::Next;
    }
    const OptionWord option = SplitOptionWord(arg);
    // Letters other than D and ? are passed over without an error.
    if (option.Letter == 'D') {
      o.DiskIndex = ParseDiskIndex(option.Value);
    } else if (option.Letter == '?') {
      o.Usage = true;
      return ArgumentStep::Stop;
    }
    return ArgumentStep::Next;
  };
  on.Name = [&](const std::string& arg) {
    // A later name replaces an earlier one; "disk1" becomes "DISK1.MBR".
    o.FileName = ApplyNameRule(arg, [](std::string_view n) { return ComposeDosFileName(n, "mbr"); });
  };
  const std::string error = ReadArguments(args, kLongOptions, on);
  // Copied only when there is a text, so that an empty result does not wipe the UsageError that
  // ReadDiskOption was handed above.
  if (!error.empty()) o.UsageError = error;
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
  // The sector is read before the writer exists, so an unreadable disk leaves an earlier image
  // file as it was.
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
  // The undo name is built from the name found in the folder, not from the one asked for: if
  // DISK0.MBR is wanted and only DISK0.mbr exists, both results follow DISK0.mbr.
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
  // This failure ends with exit code 0, while a zero geometry has a code of its own.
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
