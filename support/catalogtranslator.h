// Hands the texts that Qt's own widgets translate (button captions, dialog
// texts) to orvane's catalogues: "default" first, then the library domain.
// A text with no translation there goes on to the next installed translator.
#pragma once

#include <QTranslator>

class TCatalogTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override;
  bool isEmpty() const override { return false; }
};
