#include "cli/toolmain.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "bios/disktable.h"
#include "dos/dosfile.h"
#include "cli/exitcodes.h"

namespace dos {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

int RunDosTool(const char* program, bool usageOnly, const std::vector<std::string>& outputs, Terminal& screen,
               const std::function<int(BiosDisk&)>& run) {
  return RunDosTool(program, usageOnly, outputs, screen,
                    [&](BiosDisk& bios, const DiagnosticWriter&) { return run(bios); });
}

int RunDosTool(const char* program, bool usageOnly, const std::vector<std::string>& outputs, Terminal& screen,
               const std::function<int(BiosDisk&, const DiagnosticWriter&)>& run) {
  // A file size limit is then a failed write (run-time error 101), not a kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that stops early (tool | head) is a failed write to the screen
  // (EPIPE), reported as such, not a kill in the middle of the work.
  std::signal(SIGPIPE, SIG_IGN);
  const auto diagnostic = [&](const std::string& line) {
    screen.Flush();
    std::fprintf(stderr, "%s: %s\n", program, line.c_str());
  };

  DiskTableResult table = usageOnly ? DiskTableResult{} : DiskTableFromEnvironment();
  if (!table.Error.empty()) {
    diagnostic(table.Error);
    return kExitBadDiskTable;
  }
  // Replacing an output file must never replace a disk image of the table.
  for (const std::string& output : outputs) {
    for (std::size_t i = 0; i < table.Entries.size(); ++i) {
      if (!SameFile(output, table.Entries[i].Path)) continue;
      diagnostic(output + " is disk " + std::to_string(i) + " of BIOS_DISKS; choose another file name");
      return kExitOutputIsDisk;
    }
  }
  DiskTableBios bios(std::move(table.Entries), diagnostic);
  int code = 0;
  bool fileError = false;
  try {
    code = run(bios, diagnostic);
  } catch (const DosFileError& e) {
    screen.WriteLine(RuntimeErrorReport(e));
    diagnostic(e.what());
    code = e.Number();
    fileError = true;
  } catch (const ScreenWriteError&) {
    // Reported below, as for a failure found at the end.
  }
  // Output that never reached the screen is a failure too; a file error keeps
  // its own number, but both are told.
  screen.Flush();
  if (const int err = screen.WriteError()) {
    std::fprintf(stderr, "%s: %s\n", program, ScreenWriteError(err).what());
    if (!fileError) code = kExitScreenFailed;
  }
  return code;
}

}  // namespace dos
