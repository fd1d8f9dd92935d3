/*
 * Fills a list with the findings of the table check and of the GPT check, then with notes, and
 * supplies their translated texts and colours. SetFindings rebuilds the whole list on each call
 * and keeps the keyboard mark if the list had the focus. Lines are told apart by their data:
 * findings carry their severity in Qt::UserRole, notes a marker in the role after it.
 */
#include "editor/findingsview.h"

#include <QStyle>
#include <algorithm>

#include "support/gettext.h"
#include "support/translatecomponent.h"

namespace {

QStyle::StandardPixmap IconOf(mbr::Severity severity) {
  switch (severity) {
    case mbr::Severity::Error:
      return QStyle::SP_MessageBoxCritical;
    case mbr::Severity::Warning:
      return QStyle::SP_MessageBoxWarning;
    case mbr::Severity::Note:
      return QStyle::SP_MessageBoxInformation;
  }
  // Reached only by a value outside the enumeration.
  return QStyle::SP_MessageBoxInformation;
}

}  // namespace

TFindingsView::TFindingsView(QWidget* parent) : QListWidget(parent) {
  setObjectName("FindingsList");
  setWordWrap(true);
  setResizeMode(QListView::Adjust);
  setTextElideMode(Qt::ElideNone);
  // Reached with Tab, read line by line with the arrow keys: the current line
  // shows as selected.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void TFindingsView::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  // The line the keyboard is on shows as selected (the view itself only
  // makes the first line current, without a mark).
  if (count() > 0 && selectedItems().isEmpty())
    setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
}

void TFindingsView::SetFindings(const std::vector<mbr::Finding>& findings,
                                const std::vector<mbr::GptFinding>& gptFindings, const QStringList& notes) {
  // Asked before clear(), which drops the current line and its selection; the mark is set again at
  // the end.
  const bool focused = hasFocus();
  clear();
  // Notes do not count here, so the "No findings" line can be followed by notes.
  if (findings.empty() && gptFindings.empty()) {
    addItem(Tr("No findings: nothing in the partition table looks wrong."));
  } else {
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(icon, icon));
    auto add = [this](mbr::Severity level, const QString& text) {
      // Passing the list as parent inserts the item and makes the list its owner, so no addItem
      // follows.
      auto* item = new QListWidgetItem(style()->standardIcon(IconOf(level), nullptr, this), text, this);
      item->setData(Qt::UserRole, static_cast<int>(level));
      item->setToolTip(text);
    };
    for (const mbr::Finding& f : findings) add(f.Level, FindingLineText(f));
    for (const mbr::GptFinding& f : gptFindings) add(f.Level, GptFindingLineText(f));
  }
  for (const QString& note : notes) {
    if (note.isEmpty()) continue;
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon, nullptr, this), note, this);
    item->setData(Qt::UserRole + 1, QStringLiteral("Note"));
    item->setToolTip(note);
  }
  // Row 0 exists here, since even an empty result has added its one line.
  if (focused) setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

QString FindingLineText(const mbr::Finding& finding) {
  return QString::fromStdString(mbr::FindingLine(finding, [](const char* id) { return GetText(id); }));
}

QString GptFindingLineText(const mbr::GptFinding& finding) {
  // The copy's name ("primary", "backup") and a damage's words are looked up
  // as well; numbers are not in the catalogue and stay as they are.
  mbr::GptFinding shown = finding;
  // Works on the copy, so the caller's finding keeps its untranslated words. Empty arguments are
  // skipped because gettext answers an empty text with the catalogue's header.
  for (std::string& a : shown.Arguments)
    if (!a.empty()) a = GetText(a);
  return QString::fromStdString(mbr::GptFindingLine(shown, [](const char* id) { return GetText(id); }));
}

// The strong shade is the more saturated one: an error is EE7A6E when strong and FCE0DC otherwise.
QColor FindingColour(mbr::Severity severity, bool strong) {
  switch (severity) {
    case mbr::Severity::Error:
      return strong ? QColor(0xEE, 0x7A, 0x6E) : QColor(0xFC, 0xE0, 0xDC);
    case mbr::Severity::Warning:
      return strong ? QColor(0xF2, 0xC1, 0x4E) : QColor(0xFD, 0xF1, 0xCF);
    case mbr::Severity::Note:
      return strong ? QColor(0x9D, 0xC3, 0xE6) : QColor(0xE3, 0xEE, 0xF8);
  }
  // A default QColor is invalid, which a caller can test with isValid().
  return QColor();
}
