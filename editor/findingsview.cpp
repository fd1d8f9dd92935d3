#include "editor/findingsview.h"

#include <QStyle>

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
  setResizeMode(QListView::Adjust);
  setTextElideMode(Qt::ElideNone);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void TFindingsView::SetFindings(const std::vector<mbr::Finding>& findings) {
  clear();
  if (findings.empty()) {
    addItem(Tr("No findings: nothing in the partition table looks wrong."));
    return;
  }
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  setIconSize(QSize(icon, icon));
  for (const mbr::Finding& f : findings) {
    auto* item = new QListWidgetItem(style()->standardIcon(IconOf(f.Level), nullptr, this), FindingLineText(f), this);
    item->setData(Qt::UserRole, static_cast<int>(f.Level));
    item->setToolTip(item->text());
  }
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
  return QColor();
}
