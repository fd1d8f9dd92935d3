// Writes a sparse disk image with a long chain of logical partitions (or a loop
// of partition tables), for trying mirkdale and for its benchmark.
//   scan_chain_image IMAGE LINKS    a chain of LINKS logical partitions
//   scan_chain_image IMAGE loop     three tables, the last linking back to the second
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scan/tests/scantables.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE LINKS|loop\n", argv[0]);
    return 2;
  }
  const bool loop = std::string(argv[2]) == "loop";
  char* end = nullptr;
  const long links = loop ? 3 : std::strtol(argv[2], &end, 10);
  if (!loop && (*end != '\0' || links < 1 || links > 1000000)) {
    std::fprintf(stderr, "%s: LINKS must be a number from 1 to 1000000\n", argv[0]);
    return 2;
  }
  const std::string error = scantest::WriteChainImage(argv[1], static_cast<int>(links), loop);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
    return 1;
  }
  return 0;
}
