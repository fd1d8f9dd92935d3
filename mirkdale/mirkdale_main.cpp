// mirkdale: scans a BIOS disk of the disk table (BIOS_DISKS) and reports its partitions.
#include <string>
#include <vector>

#include "cli/longoptions.h"
#include "cli/mirkdaleoptions.h"
#include "cli/runfiles.h"
#include "cli/toolmain.h"
#include "dos/console.h"
#include "mirkdale/mirkdalerun.h"
#include "mirkdale/outputformats.h"
#include "recovery/recoveryrun.h"

int main(int argc, char** argv) {
  const dos::ScanOptions options = dos::ParseMirkdaleArguments(std::vector<std::string>(argv + 1, argv + argc));
  // Nothing is touched: no disk table, no file.
  if (!options.UsageError.empty()) return dos::ReportUsageError("mirkdale", options.UsageError);
  // A format that owns standard output (--json) has it alone; what the screen
  // would say besides (a run-time error, say) goes to standard error. The
  // usage text and the version line are what was asked for: standard output.
  const bool owned = dos::FormatOf(options).OwnsStandardOutput && !options.Usage && !options.Version;
  dos::Console console(owned ? 2 : 1);
  // Every file the run writes; none may be a disk of the table.
  return dos::RunDosTool("mirkdale", options.Usage || options.Version, dos::MirkdaleFilesOf(options).All(), console,
                         [&](dos::BiosDisk& bios, const dos::DiagnosticWriter& diagnostics) {
                           return dos::RunMirkdale(options, bios, console, diagnostics);
                         });
}
