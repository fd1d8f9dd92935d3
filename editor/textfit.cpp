// Fitting the main window to the fonts of the desktop. The designed places and
// sizes hold wherever the texts fit them; where a text would be clipped, the
// control concerned grows just enough, and the window with it.
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "controls/numberedit.h"
#include "editor/orvanemain.h"

namespace {

constexpr int kColumnWidth = 64;
constexpr int kActiveColumnWidth = 16;
constexpr int kLeastLabelGap = 6;  // pixels between two labels of one row, at the least
constexpr int kLineEditMargin = 4;
constexpr int kDesignedTableWidth = 538;

// The width an editable combo box needs to show its widest item whole.
int ComboNeeds(QComboBox* combo) {
  QStyleOptionComboBox opt;
  opt.initFrom(combo);
  opt.editable = true;
  opt.rect = QRect(0, 0, combo->width(), combo->height());
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
  return widest + kLineEditMargin + (combo->width() - field.width());
}

// The width a table column needs for its texts, the cell's margins included.
int ColumnNeeds(QTableWidget* table, int column) {
  const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 1;
  int needed = 0;
  for (int r = 0; r < table->rowCount(); ++r) {
    needed = std::max(needed, table->fontMetrics().horizontalAdvance(table->item(r, column)->text()) + margin);
  }
  return needed;
}

// Labels of one row, left to right: a label that would come closer to the one
// before it than a word's gap (the width of "M", so that "Start - Zyl." and
// "Kopf" read as two labels) moves right.
void SpreadLabelRow(std::vector<QLabel*> row) {
  std::sort(row.begin(), row.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
  for (std::size_t i = 1; i < row.size(); ++i) {
    const int gap = std::max(kLeastLabelGap, row[i]->fontMetrics().horizontalAdvance('M'));
    const int minLeft = row[i - 1]->geometry().right() + 1 + gap;
    if (row[i]->x() < minLeft) row[i]->move(minLeft, row[i]->y());
  }
}

}  // namespace

void THauptForm::FitToTexts() {
  // Right-aligned geometry labels end just before their fields.
  const std::pair<const char*, QWidget*> geometryLabels[] = {{"Label1", CylField}, {"Label2", HeadField}, {"Label3", SectField}};
  for (const auto& [name, field] : geometryLabels) {
    if (auto* l = GroupBox1->findChild<QLabel*>(name)) {
      const int width = l->sizeHint().width();
      l->setGeometry(field->x() - 6 - width, field->y(), width, field->height());
    }
  }
  std::map<int, std::vector<QLabel*>> rows;
  for (QLabel* l : PartBox->findChildren<QLabel*>()) {
    // The notes and the size place themselves.
    if (l->objectName() == "SizeLabel" || l->objectName() == "GeometryNote" || l->objectName() == "CountNote") continue;
    l->adjustSize();
    rows[l->y()].push_back(l);
  }
  for (auto& [top, row] : rows) SpreadLabelRow(row);

  int tableNeeds = 2 * PartitionTable->frameWidth();
  for (int c = 0; c < PartitionTable->columnCount(); ++c) {
    tableNeeds += std::max(c == 1 ? kActiveColumnWidth : kColumnWidth, ColumnNeeds(PartitionTable, c));
  }
  const int comboExtra = std::max(0, ComboNeeds(TypeCB) - TypeCB->width());
  const int buttonExtra = std::max(0, UpdateBtn->sizeHint().width() - UpdateBtn->width());
  const int extra = std::max({comboExtra, buttonExtra, tableNeeds - PartitionTable->width()});

  // Four lines of hex bytes, with the memo's frame and margins.
  const int hexNeeds = 4 * PartHex->fontMetrics().lineSpacing() +
                       2 * static_cast<int>(PartHex->document()->documentMargin()) + 2 * PartHex->frameWidth() + 2;
  const int extraHeight = std::max(0, hexNeeds - PartHex->height());

  TypeCB->resize(TypeCB->width() + comboExtra, TypeCB->height());
  UpdateBtn->resize(UpdateBtn->width() + buttonExtra, UpdateBtn->height());
  for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(PartitionTable),
                     static_cast<QWidget*>(PartHex), static_cast<QWidget*>(PartBox)}) {
    w->resize(w->width() + std::max(0, extra), w->height());
  }
  PartHex->resize(PartHex->width(), PartHex->height() + extraHeight);
  PartBox->move(PartBox->x(), PartBox->y() + extraHeight);
  DesignedArea->setFixedSize(kClientWidth + std::max(0, extra), kClientHeight - kDesignedGap + extraHeight);
  FitTableColumns();
}

void THauptForm::FitTableColumns() {
  // Designed widths, or what a column's texts need; room that the window gained
  // for other controls goes to the seven number columns, so no blank strip shows.
  std::vector<int> widths;
  int used = 0;
  for (int c = 0; c < PartitionTable->columnCount(); ++c) {
    widths.push_back(std::max(c == 1 ? kActiveColumnWidth : kColumnWidth, ColumnNeeds(PartitionTable, c)));
    used += widths.back();
  }
  const int spare = PartitionTable->width() - 2 * PartitionTable->frameWidth() - used;
  const int numberColumns = PartitionTable->columnCount() - 2;
  for (int c = 0; c < PartitionTable->columnCount(); ++c) {
    const int share = (c >= 2 && spare > 0 && PartitionTable->width() > kDesignedTableWidth) ? spare / numberColumns : 0;
    PartitionTable->setColumnWidth(c, widths[static_cast<std::size_t>(c)] + share);
  }
}
