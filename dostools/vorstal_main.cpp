// vorstal: saves a disk's MBR with its BIOS geometry into an MBR image file,
// or writes such a file back with "/restore".
#include <string>
#include <vector>

#include "dostools/console.h"
#include "dostools/dosname.h"
#include "dostools/mbrsaver.h"
#include "dostools/toolmain.h"

int main(int argc, char** argv) {
  dos::Console screen;
  const dos::VorstalOptions options = dos::ParseVorstalArguments(std::vector<std::string>(argv + 1, argv + argc));
  // A save replaces its file. A restore reads it as the image of a disk, and a
  // disk of the table is never an image: its bytes 8 to 519 would overwrite its
  // own MBR shifted by the header's 8 bytes.
  const std::vector<std::string> outputs{options.Restore ? dos::FindDosName(options.FileName) : options.FileName};
  return dos::RunDosTool("vorstal", options.Usage, outputs, screen,
                         [&](dos::BiosDisk& bios) { return dos::RunVorstal(options, bios, screen); });
}
