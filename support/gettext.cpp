#include "support/gettext.h"

#include <boost/locale/gnu_gettext.hpp>
#include <boost/locale/message.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale>
#include <memory>
#include <optional>
#include <vector>

#include "support/appfolders.h"
#include "support/embeddedcatalogs.h"

namespace {

const char* const kDomains[] = {"default", "dialogs", "units", kLibraryDomain};

struct CatalogState {
  bool active = false;        // a facet is installed in loc
  std::locale loc;
  std::string catalogLanguage;  // code under which "default" was found
};

CatalogState& State() {
  static CatalogState state;
  return state;
}

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The user's language when none is chosen: LANG first, then the locale setting.
std::string SystemLanguage() {
  for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
    std::string value = EnvText(name);
    if (!value.empty()) return value;
  }
  return std::string();
}

// A code becomes part of a file name, so only the characters of locale names
// are accepted; anything else (a "/" or ".." from the environment) finds nothing.
bool IsPlainCode(const std::string& code) {
  if (code.empty()) return false;
  for (char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '@';
    if (!ok) return false;
  }
  return true;
}

// The full code, then its first two letters: "de_DE.UTF-8" -> "de_DE", "de".
std::vector<std::string> CandidateCodes(const std::string& code) {
  const std::string base = code.substr(0, code.find('.'));
  std::vector<std::string> candidates;
  if (!IsPlainCode(base)) return candidates;
  candidates.push_back(base);
  if (base.size() > 2) candidates.push_back(base.substr(0, 2));
  return candidates;
}

std::optional<std::vector<char>> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The catalogue of one domain under one code: carried in the program, else on disk.
std::optional<std::vector<char>> FindCatalog(const std::string& code, const std::string& domain) {
  const std::string name = "locale/" + code + "/LC_MESSAGES/" + domain + ".mo";
  for (const EmbeddedCatalog& c : EmbeddedCatalogs()) {
    if (c.name == name) return std::vector<char>(c.data, c.data + c.size);
  }
  std::string folder = ProgramFolder.empty() ? ProgramFileFolder() : ProgramFolder;
  if (folder.empty()) return std::nullopt;
  return ReadWholeFile(folder + name);
}

}  // namespace

void UseLanguage(const std::string& code) {
  CatalogState& state = State();
  state = CatalogState{};
  const std::vector<std::string> candidates =
      CandidateCodes(code.empty() ? SystemLanguage() : code);

  auto foundDefault = std::make_shared<std::string>();
  boost::locale::gnu_gettext::messages_info info;
  // Boost asks for "<path>/<language>/LC_MESSAGES/<domain>.mo"; the callback
  // maps that back to the domain and does the search by code itself.
  info.language = "catalog";
  info.encoding = "UTF-8";
  info.paths.push_back("orvane");
  for (const char* domain : kDomains) info.domains.emplace_back(domain);
  info.callback = [candidates, foundDefault](const std::string& fileName,
                                             const std::string&) -> std::vector<char> {
    const std::size_t slash = fileName.rfind('/');
    std::string domain = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    if (domain.size() > 3) domain.resize(domain.size() - 3);  // ".mo"
    for (const std::string& candidate : candidates) {
      if (std::optional<std::vector<char>> bytes = FindCatalog(candidate, domain)) {
        if (domain == "default") *foundDefault = candidate;
        return *bytes;
      }
    }
    return {};
  };
  if (candidates.empty()) return;
  try {
    state.loc = std::locale(std::locale::classic(),
                            boost::locale::gnu_gettext::create_messages_facet<char>(info));
  } catch (const std::exception&) {
    return;  // a damaged catalogue file: the texts stay English rather than the start failing
  }
  state.active = true;
  state.catalogLanguage = *foundDefault;
}

std::string ActiveCatalogLanguage() { return State().catalogLanguage; }

std::string DGetText(const std::string& domain, const std::string& msgid) {
  const CatalogState& state = State();
  if (!state.active || msgid.empty()) return msgid;
  return boost::locale::dgettext(domain.c_str(), msgid.c_str(), state.loc);
}

std::string GetText(const std::string& msgid) { return DGetText("default", msgid); }

std::string LibGetText(const std::string& msgid) {
  std::string text = GetText(msgid);
  if (text != msgid) return text;
  return DGetText(kLibraryDomain, msgid);
}
