// The findings of the table check in the main window: one line per finding,
// with its severity's icon and word, in the window's language; a line that
// says so when there are none. It is in the tab order, and the arrow keys
// move through its lines.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QString>
#include <vector>

#include "mbr/tablecheck.h"

class TFindingsView : public QListWidget {
  Q_OBJECT

 public:
  explicit TFindingsView(QWidget* parent = nullptr);
  // note: a line of its own after the findings (what the window says about
  // the chain file beside the image), none when empty.
  void SetFindings(const std::vector<mbr::Finding>& findings, const QString& note = QString());

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// "Error: ..." in the window's language.
QString FindingLineText(const mbr::Finding& finding);

// The tint that marks a table row by its worst finding; `strong` for the
// row's label cell, the lighter one for its other cells.
QColor FindingColour(mbr::Severity severity, bool strong);
