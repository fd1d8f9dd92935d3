/*
 * Looks texts up by their source text alone, ignoring context and plural number; a result equal to
 * the source counts as untranslated.
 */
#include "support/catalogtranslator.h"

#include "support/gettext.h"

QString TCatalogTranslator::translate(const char*, const char* sourceText, const char*, int) const {
  if (!sourceText || !*sourceText) return QString();
  const std::string text = LibGetText(sourceText);
  return text == sourceText ? QString() : QString::fromStdString(text);
}
