// vorstal: saves a disk's MBR with its BIOS geometry into an MBR image file,
// or writes such a file back with "/restore".
#include <string>
#include <vector>

#include "dos/console.h"
#include "cli/longoptions.h"
#include "vorstal/mbrsaver.h"
#include "cli/runfiles.h"
#include "cli/toolmain.h"

int main(int argc, char** argv) {
  const dos::VorstalOptions options = dos::ParseVorstalArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.UsageError.empty()) return dos::ReportUsageError("vorstal", options.UsageError);
  dos::Console screen;
  // Every file the run writes, and the image a restore reads: none may be a
  // disk of the table.
  const std::vector<std::string> files = dos::VorstalFilesOf(options).All();
  return dos::RunDosTool("vorstal", options.Usage || options.Version, files, screen,
                         [&](dos::BiosDisk& bios, const dos::DiagnosticWriter& diagnostics) {
                           return dos::RunVorstal(options, bios, screen, diagnostics);
                         });
}
