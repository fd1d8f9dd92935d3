// The table check in the main window: the partition map and the findings
// below the edit panel, and the marks of the rows they concern. At the
// window's minimum size they have the heights of the design's extension (a
// map of two label lines, about five lines of findings); a larger window
// gives its room to them, while every designed control keeps its place.
#include <QGroupBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "editor/findingsview.h"
#include "support/msgdialogs.h"
#include "editor/orvanemain.h"
#include "editor/partitionmap.h"
#include "support/translatecomponent.h"

namespace {

constexpr int kGap = 5;             // as between the designed controls
constexpr int kMapHeight = 40;      // two lines of label
constexpr int kMapTallest = 72;     // four lines: a taller map would only be empty
constexpr int kCheckHeight = 100;   // a group title and about five lines of findings
constexpr int kMapStretch = 1;      // of the room a larger window gives, the map takes
constexpr int kCheckStretch = 4;    // a fifth (up to its tallest), the findings the rest

}  // namespace

void THauptForm::BuildTableCheck() {
  PartitionMap = new TPartitionMap(centralWidget());
  PartitionMap->setMinimumHeight(kMapHeight);
  PartitionMap->setMaximumHeight(kMapTallest);
  PartitionMap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A logical partition's block selects its row (5, 6, ...).
  connect(PartitionMap, &TPartitionMap::BlockClicked, this, [this](int k) {
    // As a click on the row: the panel follows through the table's selection.
    PartitionTable->setCurrentCell(k, std::max(PartitionTable->currentColumn(), 1));
  });
  connect(PartitionMap, &TPartitionMap::BlockChosenByKey, this, [this](int k) {
    // The same, but the keyboard stays in the map for the next arrow key.
    PartitionTable->setCurrentCell(k, std::max(PartitionTable->currentColumn(), 1));
    PartitionMap->setFocus(Qt::OtherFocusReason);
  });
  BuildGptPanel();
  CheckBox = new QGroupBox("Table check:", centralWidget());
  CheckBox->setObjectName("CheckBox");
  CheckBox->setMinimumHeight(kCheckHeight);
  CheckBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  FindingsList = new TFindingsView(CheckBox);
  FindingsList->setMinimumSize(1, 1);
  auto* inside = new QVBoxLayout(CheckBox);
  inside->setContentsMargins(8, 2, 8, 8);
  inside->addWidget(FindingsList);

  auto* client = new QVBoxLayout(centralWidget());
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);
  client->addWidget(DesignedArea, 0, Qt::AlignLeft | Qt::AlignTop);
  auto* below = new QVBoxLayout;
  below->setContentsMargins(kGap, kGap, kGap, kGap);
  below->setSpacing(kGap);
  below->addWidget(PartitionMap, kMapStretch);
  below->addWidget(GptBox, kCheckStretch);
  below->addWidget(CheckBox, kCheckStretch);
  client->addLayout(below, 1);
}

void THauptForm::ShowTableCheck() {
  const std::vector<mbr::Finding>& findings = doc_.Findings();
  FindingsList->SetFindings(findings, doc_.GptFindings(), {chainNote_, gptNote_});
  PartitionMap->SetModel(doc_.Map());

  // Each row by its worst finding, with the findings' lines as its tip.
  std::map<int, mbr::Severity> worst;
  std::map<int, QStringList> lines;
  for (const mbr::Finding& f : findings) {
    for (int k : f.Entries) {
      if (!worst.contains(k) || f.Level < worst[k]) worst[k] = f.Level;
      lines[k].append(FindingLineText(f));
    }
  }
  for (int k = 1; k < PartitionTable->rowCount(); ++k) {
    const bool marked = worst.contains(k);
    for (int c = 0; c < PartitionTable->columnCount(); ++c) {
      QTableWidgetItem* item = PartitionTable->item(k, c);
      if (marked) {
        item->setBackground(FindingColour(worst[k], c == 0));
      } else {
        item->setBackground(c == 0 ? palette().button() : QBrush());
      }
      item->setToolTip(marked ? lines[k].join('\n') : QString());
    }
  }
}

bool THauptForm::ConfirmSaveWithErrors() {
  if (!doc_.HasErrors()) return true;
  QString text = Tr("The partition table has errors:") + "\n";
  for (const mbr::Finding& f : doc_.Findings())
    if (f.Level == mbr::Severity::Error) text += "\n" + FindingLineText(f);
  return QuestionDialog(QString(), text + "\n\n" + Tr("Save it anyway?"));
}
