// vorstal: saves a disk's MBR with its BIOS geometry into an MBR image file,
// or writes such a file back with "/restore".
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "disktable.h"
#include "dosfile.h"
#include "mbrsaver.h"

int main(int argc, char** argv) {
  // A file size limit is then a failed write (run-time error 101), not a kill.
  std::signal(SIGXFSZ, SIG_IGN);
  dos::Console screen;
  const dos::VorstalOptions options = dos::ParseVorstalArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (options.Usage) {
    dos::WriteVorstalUsage(screen);
    return 0;
  }
  dos::DiskTableResult table = dos::DiskTableFromEnvironment();
  if (!table.Error.empty()) {
    std::fprintf(stderr, "vorstal: %s\n", table.Error.c_str());
    return dos::kExitBadDiskTable;
  }
  dos::DiskTableBios bios(std::move(table.Entries),
                          [](const std::string& line) { std::fprintf(stderr, "vorstal: %s\n", line.c_str()); });
  try {
    return dos::RunVorstal(options, bios, screen);
  } catch (const dos::DosFileError& e) {
    screen.WriteLine(dos::RuntimeErrorReport(e));
    std::fprintf(stderr, "vorstal: %s\n", e.what());
    return e.Number();
  }
}
