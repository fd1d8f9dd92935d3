// vorstal: saves a disk's MBR with its BIOS geometry into an MBR image file,
// or writes such a file back with "/restore".
#include <string>
#include <vector>

#include "console.h"
#include "mbrsaver.h"
#include "toolmain.h"

int main(int argc, char** argv) {
  dos::Console screen;
  const dos::VorstalOptions options = dos::ParseVorstalArguments(std::vector<std::string>(argv + 1, argv + argc));
  // A save replaces its file; a restore only reads it.
  std::vector<std::string> outputs;
  if (!options.Restore) outputs.push_back(options.FileName);
  return dos::RunDosTool("vorstal", options.Usage, outputs, screen,
                         [&](dos::BiosDisk& bios) { return dos::RunVorstal(options, bios, screen); });
}
