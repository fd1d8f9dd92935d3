// Arbitrary text read as an sfdisk script: it is either taken or refused with a
// message, never both; a table that is taken, written out again and read back
// keeps every partition that has sectors, in its place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/sfdiskscript.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ScriptReading r = ReadSfdiskScript(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(r.Script.has_value() != r.Problem.has_value());
  if (r.Problem) {
    Check(!ScriptProblemText(*r.Problem).empty());
    return 0;
  }
  Check(r.Script->Logical.size() < (std::size_t{1} << 31));
  Check(!ScriptEntries(*r.Script, PanelGeometry{1024, 0, 63}));
  for (const PanelGeometry g : {PanelGeometry{1024, 255, 63}, PanelGeometry{0, 1, 1}, PanelGeometry{65535, 16, 63}}) {
    const auto entries = ScriptEntries(*r.Script, g);
    Check(entries.has_value());
    const ScriptReading again = ReadSfdiskScript(WriteSfdiskScript(*entries, 0x1234));
    Check(again.Script.has_value() && again.Script->Logical.empty());
    for (std::size_t i = 0; i < r.Script->Entries.size(); ++i) {
      const auto& p = r.Script->Entries[i];
      const auto& q = again.Script->Entries[i];
      if (!p || p->Size == 0) {
        Check(!q);
        continue;
      }
      Check(q.has_value());
      Check(*q == *p);
    }
  }
  return 0;
}
