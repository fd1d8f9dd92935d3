// mirkdale: scans a BIOS disk of the disk table (BIOS_DISKS) and reports its partitions.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "disktable.h"
#include "dosfile.h"
#include "scanner.h"

int main(int argc, char** argv) {
  // A file size limit is then a failed write (run-time error 101), not a kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that stops early (mirkdale | head) leaves the screen, not the files:
  // the scan goes on and the binary file and protocol are still completed.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  dos::Console console;
  dos::DiskTableResult table = dos::DiskTableFromEnvironment();
  if (!table.Error.empty() && !dos::ParseScanArguments(args).Usage) {
    std::fprintf(stderr, "mirkdale: %s\n", table.Error.c_str());
    return dos::kScanExitBadDiskTable;
  }
  dos::DiskTableBios bios(std::move(table.Entries),
                          [](const std::string& line) { std::fprintf(stderr, "mirkdale: %s\n", line.c_str()); });
  try {
    return dos::RunMirkdale(args, bios, console);
  } catch (const dos::DosFileError& e) {
    console.WriteLine(dos::RuntimeErrorReport(e));
    std::fprintf(stderr, "mirkdale: %s\n", e.what());
    return e.Number();
  }
}
