#include "toolmain.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "disktable.h"
#include "dosfile.h"
#include "exitcodes.h"

namespace dos {

int RunDosTool(const char* program, bool usageOnly, Console& screen, const std::function<int(BiosDisk&)>& run) {
  // A file size limit is then a failed write (run-time error 101), not a kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that stops early (tool | head) loses the screen, not the work:
  // the files are still completed and the disk is not left half done.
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
  DiskTableBios bios(std::move(table.Entries), diagnostic);
  int code = 0;
  try {
    code = run(bios);
  } catch (const DosFileError& e) {
    screen.WriteLine(RuntimeErrorReport(e));
    diagnostic(e.what());
    code = e.Number();
  }
  screen.Flush();
  return code;
}

}  // namespace dos
