// The GUID partition table of the GPT file beside the image, in the main
// window below the partition map: a map of its own and the list of its
// partitions (number, first and last sector, size, type, name), read-only.
// The image stays what the window edits; nothing here is ever written.
// Hidden, taking no room, where the image has no GPT file taken beside it.
#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <iterator>

#include "editor/orvanemain.h"
#include "editor/partitionmap.h"
#include "mbr/gpttypes.h"
#include "support/translatecomponent.h"

namespace {

constexpr int kGptMapHeight = 40;     // as the partition map's
constexpr int kGptListHeight = 110;  // a header and about four partitions
const char* const kGptColumns[] = {"No.", "First sector", "Last sector", "Size", "Type", "Name"};

}  // namespace

void THauptForm::BuildGptPanel() {
  GptBox = new QGroupBox(centralWidget());
  GptBox->setObjectName("GptBox");
  GptBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  GptMap = new TPartitionMap(GptBox);
  GptMap->setObjectName("GptMap");
  GptMap->setMinimumHeight(kGptMapHeight);
  GptMap->setMaximumHeight(kGptMapHeight);
  GptTable = new QTableWidget(0, static_cast<int>(std::size(kGptColumns)), GptBox);
  GptTable->setObjectName("GptTable");
  GptTable->setMinimumHeight(kGptListHeight);
  GptTable->verticalHeader()->hide();
  GptTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  GptTable->setSelectionMode(QAbstractItemView::SingleSelection);
  GptTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GptTable->setTabKeyNavigation(false);
  GptTable->setWordWrap(false);
  GptTable->horizontalHeader()->setStretchLastSection(true);
  // A block of the map selects its partition in the list, and the list's
  // current partition is the one the map highlights.
  const auto selectRow = [this](int number) {
    for (int r = 0; r < GptTable->rowCount(); ++r)
      if (GptTable->item(r, 0)->data(Qt::UserRole).toInt() == number) GptTable->selectRow(r);
  };
  connect(GptMap, &TPartitionMap::BlockClicked, this, selectRow);
  connect(GptMap, &TPartitionMap::BlockChosenByKey, this, [this, selectRow](int number) {
    selectRow(number);
    GptMap->setFocus(Qt::OtherFocusReason);
  });
  connect(GptTable, &QTableWidget::currentCellChanged, this, [this](int row) {
    QTableWidgetItem* item = row >= 0 ? GptTable->item(row, 0) : nullptr;
    GptMap->SetSelected(item ? item->data(Qt::UserRole).toInt() : 0);
  });
  auto* inside = new QVBoxLayout(GptBox);
  inside->setContentsMargins(8, 2, 8, 8);
  inside->setSpacing(4);
  inside->addWidget(GptMap);
  inside->addWidget(GptTable, 1);
  GptBox->hide();
}

void THauptForm::ShowGptPanel() {
  const std::optional<mbr::GptFile>& gpt = doc_.Gpt();
  GptBox->setVisible(gpt.has_value());
  GptMap->SetSelected(0);
  GptMap->SetModel(doc_.GptMap());
  const QSignalBlocker block(GptTable);
  GptTable->setRowCount(0);
  if (!gpt) return;
  GptBox->setTitle(Tr("GUID partition table of %s (read-only):")
                       .replace("%s", QString::fromStdString(std::filesystem::path(doc_.GptRead().Path).filename().string())));
  QStringList headers;
  for (const char* h : kGptColumns) headers.append(Tr(h));
  GptTable->setHorizontalHeaderLabels(headers);
  const std::vector<mbr::GptPartition>& parts = doc_.GptPartitions();
  GptTable->setRowCount(static_cast<int>(parts.size()));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const mbr::GptPartition& p = parts[i];
    const char* type = mbr::GptTypeName(p.Type);
    const uint64_t sectors = p.LastLba >= p.FirstLba ? p.LastLba - p.FirstLba + 1 : 0;
    const QString cells[] = {QString::number(p.Number),
                             QString::number(p.FirstLba),
                             QString::number(p.LastLba),
                             SizeDisplayText(sectors, gpt->SectorSize),
                             QString::fromStdString(type ? type : mbr::GuidText(p.Type)),
                             QString::fromStdString(p.Name)};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (c < 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (c == 4) item->setToolTip(QString::fromStdString(mbr::GuidText(p.Type)));
      GptTable->setItem(static_cast<int>(i), c, item);
    }
    GptTable->item(static_cast<int>(i), 0)->setData(Qt::UserRole, p.Number);
  }
  GptTable->resizeColumnsToContents();
}
