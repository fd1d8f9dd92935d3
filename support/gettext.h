// Text look-ups in orvane's GNU gettext catalogues (read through Boost.Locale).
//
// Four domains: "default" (the program's own texts), "dialogs" (the number input
// dialog), "units" (number texts, language names) and kLibraryDomain (the texts
// of the widget library: box titles, button captions, file errors). English has
// no catalogue: every look-up gives the text unchanged until UseLanguage found
// catalogues for the chosen language, and for any text a catalogue lacks.
//
// Catalogues are the MO files "locale/<code>/LC_MESSAGES/<domain>.mo"; the ones
// carried inside the program are preferred, files below the program folder are
// the second place. Everything here runs on the main thread.
#pragma once

#include <string>

inline constexpr const char* kLibraryDomain = "qtlib";

// Translation in "default"; msgid unchanged when there is none.
std::string GetText(const std::string& msgid);

// Translation in the named domain; msgid unchanged when there is none.
std::string DGetText(const std::string& domain, const std::string& msgid);

// The widget library's own texts: "default" first, then kLibraryDomain; the
// first translation that differs from msgid wins.
std::string LibGetText(const std::string& msgid);

// Activates a language. "" = the system language: LANG when it is set, else
// LC_ALL, else LC_MESSAGES. Anything from the first "." on is dropped; each
// catalogue is sought under the full code, then its first two letters. A code
// with no catalogue (English, or "C") leaves every text in English. Can be called
// again (tests do); the last call holds.
void UseLanguage(const std::string& code);

// The code under which the "default" catalogue was found by the last
// UseLanguage ("de" for "de_DE.UTF-8"), "" when English texts are shown.
std::string ActiveCatalogLanguage();
