// mirkdale: scans a BIOS disk of the disk table (BIOS_DISKS) and reports its partitions.
#include <string>
#include <vector>

#include "cli/longoptions.h"
#include "cli/mirkdaleoptions.h"
#include "cli/toolmain.h"
#include "dos/console.h"
#include "mirkdale/mirkdalerun.h"
#include "mirkdale/outputformats.h"
#include "recovery/recoveryrun.h"

int main(int argc, char** argv) {
  const dos::ScanOptions options = dos::ParseMirkdaleArguments(std::vector<std::string>(argv + 1, argv + argc));
  // Nothing is touched: no disk table, no file.
  if (!options.Error.empty()) return dos::ReportUsageError("mirkdale", options.Error);
  // A format that owns standard output (--json) has it alone; what the screen
  // would say besides (a run-time error, say) goes to standard error. The
  // usage text and the version line are what was asked for: standard output.
  const bool owned = dos::FormatOf(options).OwnsStandardOutput && !options.Usage && !options.Version;
  dos::Console console(owned ? 2 : 1);
  std::vector<std::string> outputs{options.BinaryName};
  if (options.Protocol) outputs.push_back(dos::ProtocolFileName(options.BinaryName));
  if (options.Recover) outputs.push_back(dos::RecoveredImageName(options.BinaryName));
  return dos::RunDosTool("mirkdale", options.Usage || options.Version, outputs, console,
                         [&](dos::BiosDisk& bios, const dos::DiagnosticWriter& diagnostics) {
                           return dos::RunMirkdale(options, bios, console, diagnostics);
                         });
}
