// The findings of the table check in the main window: one line per finding,
// with its severity's icon and word, in the window's language; a line that
// says so when there are none. It is in the tab order, and the arrow keys
// move through its lines.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <vector>

#include "mbr/gptcheck.h"
#include "mbr/tablecheck.h"

class TFindingsView : public QListWidget {
  Q_OBJECT

 public:
  explicit TFindingsView(QWidget* parent = nullptr);
  // The findings of the MBR, then those of the GPT beside the image; notes:
  // lines of their own after them (what the window says about the companion
  // files beside the image), the empty ones left out.
  void SetFindings(const std::vector<mbr::Finding>& findings, const std::vector<mbr::GptFinding>& gptFindings = {},
                   const QStringList& notes = {});

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// "Error: ..." in the window's language.
QString FindingLineText(const mbr::Finding& finding);
QString GptFindingLineText(const mbr::GptFinding& finding);

// The tint that marks a table row by its worst finding; `strong` for the
// row's label cell, the lighter one for its other cells.
QColor FindingColour(mbr::Severity severity, bool strong);
