// mirkdale: scans a BIOS disk of the disk table (BIOS_DISKS) and reports its partitions.
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "disktable.h"
#include "dosfile.h"
#include "scanner.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  dos::Console console;
  const dos::DiskTableResult table = dos::DiskTableFromEnvironment();
  if (!table.Error.empty()) {
    std::fprintf(stderr, "mirkdale: %s\n", table.Error.c_str());
    return 1;
  }
  dos::DiskTableBios bios(table.Entries, [](const std::string& line) { std::fprintf(stderr, "mirkdale: %s\n", line.c_str()); });
  try {
    return dos::RunMirkdale(args, bios, console);
  } catch (const dos::DosFileError& e) {
    console.WriteLine(dos::RuntimeErrorReport(e));
    return e.Number();
  }
}
