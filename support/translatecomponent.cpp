/*
 * Replaces the texts that widgets and actions already show with their catalogue translations, and
 * offers the same look-ups as QStrings. TranslateComponent visits the root, then the widgets below
 * it, then the actions below it. One Translation, which fixes the domain, and one set of finished
 * actions go through the whole walk. The shown text is itself the look-up key, so a text should be
 * looked up only once. UiLocale picks the locale for the active catalogue language, and
 * InstallQtTranslators makes it Qt's default.
 */
#include "support/translatecomponent.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>

#include "support/catalogtranslator.h"
#include "support/gettext.h"

namespace {

class Translation {
 public:
  explicit Translation(std::string domain) : domain_(domain.empty() ? "default" : std::move(domain)) {}

  QString operator()(const QString& text) const {
    // In gettext catalogues the empty msgid is the header's entry, so an empty text is given back
    // without a look-up.
    if (text.isEmpty()) return text;
    return QString::fromStdString(DGetText(domain_, text.toStdString()));
  }

  // A memo is translated line by line.
  QString Lines(const QString& text) const {
    // Empty parts are kept by split, so blank lines survive: "a\n\nb" becomes "a", "", "b" and is
    // joined again with both line ends.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = (*this)(line);
    return lines.join(QLatin1Char('\n'));
  }

 private:
  std::string domain_;
};

void TranslateAction(QAction* action, const Translation& tr, QSet<QAction*>& done) {
  // The same action can be reached through a menu, a widget's action list and the object tree. It
  // is marked before its submenu is entered, so a menu leading back to itself ends here.
  if (!action || done.contains(action)) return;
  done.insert(action);
  // A menu's title is the text of its menu action, so it is translated here,
  // once: a second look-up could take a German title for an English text.
  action->setText(tr(action->text()));
  action->setToolTip(tr(action->toolTip()));
  if (QMenu* menu = action->menu()) {
    for (QAction* sub : menu->actions()) TranslateAction(sub, tr, done);
  }
}

void TranslateWidget(QWidget* w, const Translation& tr, QSet<QAction*>& done) {
  if (!w->windowTitle().isEmpty()) w->setWindowTitle(tr(w->windowTitle()));
  if (!w->toolTip().isEmpty()) w->setToolTip(tr(w->toolTip()));

  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(tr(label->text()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(tr(button->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(tr(group->title()));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // Read before the items change: renaming the current item also rewrites the edit field, and
    // its text would then be looked up a second time.
    const QString edited = combo->isEditable() ? combo->currentText() : QString();
    for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, tr(combo->itemText(i)));
    if (combo->isEditable()) combo->setEditText(tr(edited));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
    memo->setPlainText(tr.Lines(memo->toPlainText()));
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    // Only the placeholder is translated; the field's contents are left as they are.
    edit->setPlaceholderText(tr(edit->placeholderText()));
  } else if (auto* menu = qobject_cast<QMenu*>(w)) {
    TranslateAction(menu->menuAction(), tr, done);
  } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, tr(tabs->tabText(i)));
  } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
    // A heading without an item of its own gives null and is passed over; the cells are not
    // translated.
    for (int c = 0; c < table->columnCount(); ++c)
      if (QTableWidgetItem* item = table->horizontalHeaderItem(c)) item->setText(tr(item->text()));
    for (int r = 0; r < table->rowCount(); ++r)
      if (QTableWidgetItem* item = table->verticalHeaderItem(r)) item->setText(tr(item->text()));
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setText(tr(list->item(i)->text()));
  }
  for (QAction* action : w->actions()) TranslateAction(action, tr, done);
}

}  // namespace

void TranslateComponent(QWidget* root, const std::string& domain) {
  if (!root) return;
  const Translation tr(domain);
  QSet<QAction*> done;
  TranslateWidget(root, tr, done);
  for (QWidget* child : root->findChildren<QWidget*>()) TranslateWidget(child, tr, done);
  // Catches actions that are only children in the object tree and were never added to a widget or
  // menu; those already done are skipped.
  for (QAction* action : root->findChildren<QAction*>()) TranslateAction(action, tr, done);
}

QString Tr(const char* msgid) { return QString::fromStdString(GetText(msgid)); }

QString TrIn(const char* domain, const char* msgid) {
  return QString::fromStdString(DGetText(domain, msgid));
}

QString TrLib(const char* msgid) { return QString::fromStdString(LibGetText(msgid)); }

QLocale UiLocale() {
  const std::string language = ActiveCatalogLanguage();
  if (language.empty()) return QLocale::system();
  // The language's own country where the system's locale speaks another.
  const QLocale system = QLocale::system();
  const QLocale chosen(QString::fromStdString(language));
  // Only the languages are compared: "de" on a de_AT system keeps de_AT with its formats, while on
  // en_US it gives QLocale("de").
  return system.language() == chosen.language() ? system : chosen;
}

void InstallQtTranslators(QCoreApplication& app) {
  // Qt asks the translator installed last first.
  const QString language = QString::fromStdString(ActiveCatalogLanguage());
  // UiLocale asks QLocale::system(), which setDefault does not change, so later calls still
  // compare with the real system locale.
  QLocale::setDefault(UiLocale());
  if (!language.isEmpty()) {
    auto* qtbase = new QTranslator(&app);
    // For "de" this asks for qtbase_de. When loading fails, the translator is deleted at once
    // instead of staying with app unused.
    if (qtbase->load(QStringLiteral("qtbase_") + language,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      app.installTranslator(qtbase);
    else
      delete qtbase;
  }
  app.installTranslator(new TCatalogTranslator(&app));
}
