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
  return dos::RunDosTool("vorstal", options.Usage, screen,
                         [&](dos::BiosDisk& bios) { return dos::RunVorstal(options, bios, screen); });
}
