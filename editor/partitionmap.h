// The partition map of the main window: a horizontal bar that draws the disk
// from its first to its last sector, the four entries as labelled blocks in
// proportion (number, type name, size), unallocated space as such, sectors
// that two entries share in a warning colour, and the selected entry
// highlighted. A label that does not fit is shortened, and its whole text is
// the block's tool tip. Clicking a block asks for its entry (or logical
// partition) to be selected;
// with the focus, the arrow keys (and Home, End) ask for the block beside the
// selected one.
#pragma once

#include <QColor>
#include <QWidget>
#include <array>

#include "mbr/mbrimage.h"
#include "editor/partitionmapmodel.h"

class TPartitionMap : public QWidget {
  Q_OBJECT

 public:
  explicit TPartitionMap(QWidget* parent = nullptr);

  // What the document draws: the entries as they are to be saved, and the
  // logical partitions of its chain inside the extended entry (a click there
  // selects the logical partition).
  void SetModel(const PartitionMapModel& model);
  void SetSelected(int k);
  int Selected() const { return selected_; }

  const PartitionMapModel& Model() const { return model_; }
  // Where entry k (or logical partition k, from 5 on) is drawn; empty when it is not.
  QRect BlockRect(int k) const;
  // The logical partition drawn at a point of the map, 0 for none.
  int LogicalAt(QPoint pos) const;
  // Where shared sectors are drawn, left to right.
  std::vector<QRect> OverlapRects() const;
  // The texts of entry k's block: "1: NTFS" and its size.
  QStringList BlockLabel(int k) const;
  // The tool tip of entry k's block: its label and its sectors.
  QString BlockToolTip(int k) const;
  // Where unallocated space is drawn, left to right, and its texts.
  std::vector<QRect> FreeRects() const;
  QStringList FreeLabel(std::size_t i) const;
  // What the map draws as the text of a block at its present size: lines of
  // the label, shortened where they do not fit (empty lines where nothing does).
  QStringList ShownLabel(int k) const;

  static QColor OverlapColour() { return QColor(0xE0, 0x3C, 0x28); }

 signals:
  void BlockClicked(int k);
  // An arrow key (or Home, End) chose block k; the map keeps the focus.
  void BlockChosenByKey(int k);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect Bar() const;
  QRect SpanRect(int left, int right) const;
  const MapBlock* BlockOf(int k) const;
  bool IsLogical(int k) const;
  // The room for entry k's label: its block less what other entries share.
  QRect LabelRect(int k) const;
  QStringList FittedLines(const QStringList& lines, const QRect& room) const;

  PartitionMapModel model_;
  int selected_ = 0;
};

// "200 MiB", "1.5 GiB" (a decimal comma in German): a size for people, the
// number and its unit.
QString SizeDisplayText(uint64_t sectors, uint32_t bytesPerSector);
