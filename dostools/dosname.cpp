/*
 * Looks through the folder of a path that does not exist for the single entry whose upper-cased
 * name equals the path's last component.
 */
#include "dosname.h"

#include <filesystem>
#include <system_error>

#include "argname.h"
#include "dostext.h"

namespace dos {

std::string FindDosName(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status does not follow links, so a link with a missing target counts as existing and
  // is returned as given.
  if (path.empty() || fs::symlink_status(path, ec).type() != fs::file_type::not_found) return path;

  const fs::path p(path);
  const std::string wanted = p.filename().string();
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string found;
  int matches = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (ApplyNameRule(name, [](std::string_view n) { return UpperCaseCp437(n); }) != wanted) continue;
    found = name;
    ++matches;
  }
  if (matches != 1) return path;
  return p.has_parent_path() ? (p.parent_path() / found).string() : found;
}

}  // namespace dos
