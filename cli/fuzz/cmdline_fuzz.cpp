// Arbitrary command lines (arguments separated by NUL bytes) through vorstal's
// and mirkdale's argument handling: every run ends with a file name to use,
// and the names keep the folders as typed. Only parsed, never run: a fuzzed
// name must not become a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cmdline.h"
#include "cli/vorstaloptions.h"
#include "cli/mirkdaleoptions.h"
#include "testkit/fuzzcheck.h"

namespace {

// The folders before the last "/" of the last file-name argument stay as typed.
void CheckFolders(const std::string& name, const std::string& arg) {
  const auto slash = arg.rfind('/');
  if (slash == std::string::npos) return;
  CHECK(name.compare(0, slash + 1, arg, 0, slash + 1) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);

  const dos::VorstalOptions v = dos::ParseVorstalArguments(args);
  const dos::ScanOptions m = dos::ParseScanArguments(args);
  if (!v.Usage) CHECK(!v.FileName.empty());
  if (!m.Usage) CHECK(!m.BinaryName.empty());
  (void)dos::ProtocolFileName(m.BinaryName);

  // The last argument that is a name decides; options never become names.
  // (With long options a word may be an option's value or follow "--": their
  // own tests hold those rules.)
  bool longForms = false;
  for (const std::string& a : args) longForms = longForms || a.starts_with("--");
  for (auto it = args.rbegin(); !longForms && it != args.rend(); ++it) {
    if (dos::IsOptionWord(*it) || *it == "--help") continue;
    if (!v.Usage) CheckFolders(v.FileName, *it);
    if (!m.Usage) CheckFolders(m.BinaryName, *it);
    break;
  }
  for (const std::string& a : args) {
    (void)dos::ParseDiskIndex(a);
    if (dos::IsOptionWord(a)) (void)dos::SplitOptionWord(a);
  }
  return 0;
}
