// A helper of the benchmark scripts/bench-sfdiskscript.sh: reads one sfdisk
// script file as orvane's import does and prints what it found, so that the
// reading can be timed as a whole program beside a peer.
//   orvane_readscript FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "editor/sfdiskscript.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane_readscript FILE\n");
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "orvane_readscript: cannot read %s\n", argv[1]);
    return 66;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ScriptReading reading = ReadSfdiskScript(text);
  if (!reading.Script) {
    std::printf("%s\n", ScriptProblemText(*reading.Problem).c_str());
    return 1;
  }
  int primary = 0;
  for (const auto& e : reading.Script->Entries) primary += e.has_value() ? 1 : 0;
  std::printf("%d primary, %d logical\n", primary, static_cast<int>(reading.Script->Logical.size()));
  return 0;
}
