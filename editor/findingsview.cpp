/*
 * Shows the table check's findings as list lines and keeps a line selected while the list has the
 * keyboard focus. SetFindings rebuilds the whole list on each call, with text from FindingLineText
 * and an icon chosen by severity, and puts the optional note last. focusInEvent supplies the
 * selection when the focus arrives after the list was filled. FindingColour uses no state of the
 * list.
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
  return QStyle::SP_MessageBoxInformation;
}

}  // namespace

TFindingsView::TFindingsView(QWidget* parent) : QListWidget(parent) {
  setObjectName("FindingsList");
  setWordWrap(true);
  // Lays the lines out again when the width changes, so that wrapping follows it. With eliding and
  // the horizontal scroll bar both off, wrapping is what keeps long findings readable.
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

void TFindingsView::SetFindings(const std::vector<mbr::Finding>& findings, const QString& note) {
  // Read up front for the end of the refill: clear() drops the selection, and a list that already
  // has the focus gets no new focus event to restore it.
  const bool focused = hasFocus();
  clear();
  auto addNote = [this, &note] {
    if (note.isEmpty()) return;
    // Naming the list as parent appends the item and gives the list ownership of it.
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon, nullptr, this), note, this);
    // The note has its own role because UserRole carries a finding's severity, which a note does
    // not have.
    item->setData(Qt::UserRole + 1, QStringLiteral("ChainNote"));
    item->setToolTip(note);
  };
  if (findings.empty()) {
    addItem(Tr("No findings: nothing in the partition table looks wrong."));
    addNote();
    if (focused) setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    return;
  }
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  setIconSize(QSize(icon, icon));
  for (const mbr::Finding& f : findings) {
    auto* item = new QListWidgetItem(style()->standardIcon(IconOf(f.Level), nullptr, this), FindingLineText(f), this);
    item->setData(Qt::UserRole, static_cast<int>(f.Level));
    item->setToolTip(item->text());
  }
  addNote();
  if (focused) setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

QString FindingLineText(const mbr::Finding& finding) {
  return QString::fromStdString(mbr::FindingLine(finding, [](const char* id) { return GetText(id); }));
}

QColor FindingColour(mbr::Severity severity, bool strong) {
  switch (severity) {
    case mbr::Severity::Error:
      return strong ? QColor(0xEE, 0x7A, 0x6E) : QColor(0xFC, 0xE0, 0xDC);
    case mbr::Severity::Warning:
      return strong ? QColor(0xF2, 0xC1, 0x4E) : QColor(0xFD, 0xF1, 0xCF);
    case mbr::Severity::Note:
      return strong ? QColor(0x9D, 0xC3, 0xE6) : QColor(0xE3, 0xEE, 0xF8);
  }
  // A value outside the enumerators gives an invalid colour.
  return QColor();
}
