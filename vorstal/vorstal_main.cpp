// vorstal: saves a disk's MBR with its BIOS geometry into an MBR image file,
// or writes such a file back with "/restore".
#include <string>
#include <vector>

#include "dos/console.h"
#include "cli/longoptions.h"
#include "vorstal/mbrsaver.h"
#include "cli/toolmain.h"

int main(int argc, char** argv) {
  const dos::VorstalOptions options = dos::ParseVorstalArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.UsageError.empty()) return dos::ReportUsageError("vorstal", options.UsageError);
  dos::Console screen;
  // A save replaces its file, a restore its undo file. A restore reads its
  // image, and a disk of the table is never an image: its bytes 8 to 519
  // would overwrite its own MBR shifted by the header's 8 bytes.
  const std::vector<std::string> files = dos::VorstalFiles(options);
  return dos::RunDosTool("vorstal", options.Usage || options.Version, files, screen,
                         [&](dos::BiosDisk& bios, const dos::DiagnosticWriter& diagnostics) {
                           return dos::RunVorstal(options, bios, screen, diagnostics);
                         });
}
