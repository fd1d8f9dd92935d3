#include "testkit/testkit.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testkit {

std::filesystem::path ScratchRoot() {
  for (const char* name : {"MBR_SCRATCH", "TMPDIR"})
    if (const char* t = std::getenv(name); t && *t) return t;
  return "/var/tmp";
}

bool HaveTools(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (::access(p, X_OK) != 0) return false;
  return true;
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern = (ScratchRoot() / std::string(prefix)).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testkit
