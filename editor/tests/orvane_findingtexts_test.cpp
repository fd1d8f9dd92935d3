// Every sentence of the table check and of the GPT check has a German
// translation in orvane's catalogue, with the same placeholders, and so have
// the words that fill the GPT sentences.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/gettext.h"
#include "mbr/gpt.h"
#include "mbr/gptcheck.h"
#include "mbr/tablecheck.h"

namespace {

// Compares each English finding template with its German translation, then formats one finished
// finding. Placeholders are collected in a multiset, so a translation may reorder them but not
// drop or double one: "%1 %2 %1" gives three items.
std::multiset<std::string> Placeholders(const std::string& text) {
  std::multiset<std::string> found;
  const std::regex placeholder("%[1-9]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

}  // namespace

TEST(FindingTexts, EachOneTranslatedWithItsPlaceholders) {
  UseLanguage("de");
  for (const mbr::FindingKind kind : mbr::AllFindingKinds()) {
    const std::string en = mbr::FindingTemplate(kind);
    const std::string de = GetText(en);
    EXPECT_NE(de, en) << "not translated: " << en;
    EXPECT_EQ(Placeholders(de), Placeholders(en)) << de;
  }
  for (const mbr::GptFindingKind kind : mbr::AllGptFindingKinds()) {
    const std::string en = mbr::GptFindingTemplate(kind);
    const std::string de = GetText(en);
    EXPECT_NE(de, en) << "not translated: " << en;
    EXPECT_EQ(Placeholders(de), Placeholders(en)) << de;
  }
  // The copy's name, what damaged it, what two copies differ in.
  std::vector<std::string> words = {"primary", "backup", "disk GUID", "usable sectors", "partition entries",
                                    "where each says the other lies"};
  for (int p = static_cast<int>(mbr::GptProblem::NoSignature); p <= static_cast<int>(mbr::GptProblem::EntriesCrc); ++p)
    words.push_back(mbr::GptProblemText(static_cast<mbr::GptProblem>(p)));
  for (const std::string& w : words) EXPECT_NE(GetText(w), w) << "not translated: " << w;
  for (const auto severity : {mbr::Severity::Error, mbr::Severity::Warning, mbr::Severity::Note})
    EXPECT_NE(GetText(mbr::SeverityName(severity)), mbr::SeverityName(severity));
  const mbr::Finding overlap{mbr::FindingKind::Overlap, mbr::Severity::Error, {1, 2}, {"1", "2", "2048", "4095"}};
  EXPECT_EQ(mbr::FindingLine(overlap, [](const char* id) { return GetText(id); }),
            "Fehler: Die Einträge 1 und 2 teilen sich die Sektoren 2048 bis 4095, daher zerstört Schreiben in den "
            "einen Daten des anderen.");
  UseLanguage("en");
}
