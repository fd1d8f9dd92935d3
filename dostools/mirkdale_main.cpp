// mirkdale: scans a BIOS disk of the disk table (BIOS_DISKS) and reports its partitions.
#include <string>
#include <vector>

#include "console.h"
#include "scanner.h"
#include "toolmain.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  dos::Console console;
  return dos::RunDosTool("mirkdale", dos::ParseScanArguments(args).Usage, console,
                         [&](dos::BiosDisk& bios) { return dos::RunMirkdale(args, bios, console); });
}
