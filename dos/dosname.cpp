/*
 * Resolves an upper-cased name to a file on disk whose own upper-cased form equals it, by scanning
 * the name's folder and accepting a match only when it is the sole one.
 */
#include "dos/dosname.h"

#include <filesystem>
#include <system_error>

#include "dos/argname.h"
#include "dos/dostext.h"

namespace dos {

std::vector<std::string> DosNameMatches(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> matches;
  // symlink_status does not follow links, so a dangling link counts as existing; a check that
  // fails for another reason also ends the search with no matches.
  if (path.empty() || fs::symlink_status(path, ec).type() != fs::file_type::not_found) return matches;

  const fs::path p(path);
  const std::string wanted = p.filename().string();
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (ApplyNameRule(name, [](std::string_view n) { return UpperCaseCp437(n); }) != wanted) continue;
    matches.push_back(p.has_parent_path() ? (p.parent_path() / name).string() : name);
  }
  return matches;
}

std::string FindDosName(const std::string& path) {
  const std::vector<std::string> matches = DosNameMatches(path);
  return matches.size() == 1 ? matches.front() : path;
}

}  // namespace dos
