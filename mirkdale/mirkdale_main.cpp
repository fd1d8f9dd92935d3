// mirkdale: scans a BIOS disk of the disk table (BIOS_DISKS) and reports its partitions.
#include <string>
#include <vector>

#include "dos/console.h"
#include "cli/longoptions.h"
#include "recovery/recoveryrun.h"
#include "cli/mirkdaleoptions.h"
#include "mirkdale/mirkdalerun.h"
#include "cli/toolmain.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const dos::ScanOptions options = dos::ParseScanArguments(args);
  // With --json standard output holds the document alone; what the screen
  // would say besides (a run-time error, say) goes to standard error. The
  // usage text and the version line are what was asked for: standard output.
  dos::Console console(options.Json && !options.Usage && !options.Version ? 2 : 1);
  // Nothing is touched: no disk table, no file.
  if (!options.Error.empty()) return dos::ReportUsageError("mirkdale", options.Error);
  std::vector<std::string> outputs{options.BinaryName};
  if (options.Protocol) outputs.push_back(dos::ProtocolFileName(options.BinaryName));
  if (options.Recover) outputs.push_back(dos::RecoveredImageName(options.BinaryName));
  return dos::RunDosTool("mirkdale", options.Usage || options.Version, outputs, console,
                         [&](dos::BiosDisk& bios) { return dos::RunMirkdale(args, bios, console); });
}
