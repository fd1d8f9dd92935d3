/*
 * Makes scratch folders for tests, looks for runnable tools and compares sparse files by the
 * ranges that hold data. A ScratchFolder reads the environment through ScratchRoot when it is
 * made, so a later change moves only folders made after it. Its destructor deletes the whole tree,
 * so the object must outlive each use of its path.
 */
#include "testkit/testkit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testkit {

std::filesystem::path ScratchRoot() {
  // A variable set to an empty text counts as unset and the next name is tried.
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
  // mkdtemp replaces the six X in place, so after success `pattern` is the folder's real path.
  std::string pattern = (ScratchRoot() / std::string(prefix)).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

bool SameData(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (std::filesystem::file_size(a) != std::filesystem::file_size(b)) return false;
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  const off_t size = static_cast<off_t>(std::filesystem::file_size(a));
  bool same = fa >= 0 && fb >= 0;
  // The next offset from `at` where either file has data, and where both are holes again.
  off_t at = 0;
  std::vector<char> x(1 << 20), y(1 << 20);
  while (same && at < size) {
    const off_t da = ::lseek(fa, at, SEEK_DATA), db = ::lseek(fb, at, SEEK_DATA);
    // lseek fails when no data follows, which counts as the file's end. With data from 4096 in one
    // file and from 8192 in the other, comparing starts at 4096.
    const off_t data = std::min(da < 0 ? size : da, db < 0 ? size : db);
    if (data >= size) break;
    const off_t ha = ::lseek(fa, data, SEEK_HOLE), hb = ::lseek(fb, data, SEEK_HOLE);
    // The later hole ends the range; a hole inside it reads as zeros, so written zeros equal a
    // hole.
    const off_t end = std::min(size, std::max(ha < 0 ? size : ha, hb < 0 ? size : hb));
    for (off_t o = data; same && o < end;) {
      const std::size_t n = static_cast<std::size_t>(std::min<off_t>(end - o, static_cast<off_t>(x.size())));
      same = ::pread(fa, x.data(), n, o) == static_cast<ssize_t>(n) && ::pread(fb, y.data(), n, o) == static_cast<ssize_t>(n) &&
             std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
      o += static_cast<off_t>(n);
    }
    at = end;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace testkit
