#include "editor/partitionmap.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>

#include "mbr/partitiontypes.h"
#include "support/gettext.h"
#include "support/translatecomponent.h"

namespace {

// One soft colour per entry number, dark enough for a frame, light enough for text.
const QColor kBlockColours[mbr::kEntryCount] = {QColor(0x9E, 0xCA, 0xE1), QColor(0xA1, 0xD9, 0x9B),
                                                QColor(0xFD, 0xD0, 0xA2), QColor(0xCB, 0xC9, 0xE2)};
// The logical partitions of a chain file, inside their extended entry.
const QColor kLogicalColour(0xFF, 0xF1, 0xB8);
constexpr int kExtendedBand = 6;  // the extended entry's colour shows above its logical partitions
constexpr int kMargin = 2;  // between the frame and the blocks
constexpr int kMinOverlapPixels = 3;
constexpr int kMinHatchedPixels = 8;  // narrower shared spans are the warning colour alone

}  // namespace

TPartitionMap::TPartitionMap(QWidget* parent) : QWidget(parent) {
  setObjectName("PartitionMap");
  setMouseTracking(false);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFocusPolicy(Qt::StrongFocus);  // reached with Tab; the arrow keys choose a block
}

void TPartitionMap::SetModel(const PartitionMapModel& model) {
  model_ = model;
  update();
}

void TPartitionMap::SetSelected(int k) {
  if (k == selected_) return;
  selected_ = k;
  update();
}

QRect TPartitionMap::Bar() const { return rect().adjusted(kMargin, kMargin, -kMargin - 1, -kMargin - 1); }

QRect TPartitionMap::SpanRect(int left, int right) const {
  const QRect bar = Bar();
  return QRect(bar.left() + left, bar.top(), std::max(right - left, 1), bar.height() + 1);
}

const MapBlock* TPartitionMap::BlockOf(int k) const {
  for (const MapBlock& b : model_.Blocks)
    if (b.Number == k) return &b;
  for (const MapBlock& b : model_.Logical)
    if (b.Number == k) return &b;
  return nullptr;
}

bool TPartitionMap::IsLogical(int k) const {
  return std::any_of(model_.Logical.begin(), model_.Logical.end(), [k](const MapBlock& b) { return b.Number == k; });
}

QRect TPartitionMap::BlockRect(int k) const {
  const MapBlock* b = BlockOf(k);
  if (b == nullptr) return QRect();
  const PixelSpan p = BlockPixels(*b, model_.Sectors, Bar().width() + 1);
  const QRect r = SpanRect(p.Left, p.Right);
  // A logical partition below the band of its extended entry's colour.
  return IsLogical(k) ? r.adjusted(0, kExtendedBand, 0, 0) : r;
}

std::vector<QRect> TPartitionMap::OverlapRects() const {
  std::vector<QRect> rects;
  const int width = Bar().width() + 1;
  for (const MapSpan& s : model_.Overlaps) {
    // A few shared sectors on a large disk still show.
    const int left = PixelOf(s.First, model_.Sectors, width);
    rects.push_back(SpanRect(left, std::max(PixelOf(s.Last + 1, model_.Sectors, width), left + kMinOverlapPixels)));
  }
  return rects;
}

QStringList TPartitionMap::BlockLabel(int k) const {
  const MapBlock* b = BlockOf(k);
  if (b == nullptr) return {};
  const auto item = TypeItemOf(b->Type);
  const QString name = !b->Label.empty() ? QString::fromStdString(b->Label)
                       : item            ? QString::fromStdString(TypeNameOfItem(GetText(*item)))
                                         : "$" + QString("%1").arg(b->Type, 2, 16, QChar('0')).toUpper();
  return {QString::number(k) + ": " + name, SizeDisplayText(b->Last - b->First + 1, model_.SectorBytes)};
}

QString TPartitionMap::BlockToolTip(int k) const {
  const MapBlock* b = BlockOf(k);
  if (b == nullptr) return QString();
  QString tip = BlockLabel(k).join(", ") + "\n" +
                Tr("Sectors %1 to %2").replace("%1", QString::number(b->First)).replace("%2", QString::number(b->Last));
  if (IsLogical(k)) tip += "\n" + Tr("A logical partition of the chain file beside the image.");
  return tip;
}

int TPartitionMap::LogicalAt(QPoint pos) const {
  for (const MapBlock& b : model_.Logical)
    if (BlockRect(b.Number).contains(pos)) return b.Number;
  return 0;
}

std::vector<QRect> TPartitionMap::FreeRects() const {
  std::vector<QRect> rects;
  const int width = Bar().width() + 1;
  for (const MapSpan& s : model_.Free) {
    const QRect r = SpanRect(PixelOf(s.First, model_.Sectors, width), PixelOf(s.Last + 1, model_.Sectors, width));
    // The extended entry's own free room below its band, as its logical partitions.
    rects.push_back(s.Inside ? r.adjusted(0, kExtendedBand, 0, 0) : r);
  }
  return rects;
}

QStringList TPartitionMap::FreeLabel(std::size_t i) const {
  if (i >= model_.Free.size()) return {};
  const MapSpan& s = model_.Free[i];
  return {Tr("unallocated"), SizeDisplayText(s.Last - s.First + 1, model_.SectorBytes)};
}

QRect TPartitionMap::LabelRect(int k) const {
  QRect text = BlockRect(k).adjusted(2, 1, -2, -1);
  for (const QRect& r : OverlapRects()) {
    if (r.left() <= text.left() && r.right() >= text.left()) text.setLeft(r.right() + 3);
    if (r.left() > text.left() && r.left() <= text.right()) text.setRight(r.left() - 3);
  }
  return text;
}

QStringList TPartitionMap::FittedLines(const QStringList& lines, const QRect& room) const {
  // As many lines as the height holds; each one whole, or shortened with
  // "…", or, where not even that fits, the text before its ":" (the entry's
  // number), or nothing.
  const QFontMetrics fm = fontMetrics();
  QStringList shown;
  if (room.width() <= 0) return shown;
  const int count = std::min<int>(static_cast<int>(lines.size()), std::max(1, room.height() / fm.height()));
  for (int i = 0; i < count; ++i) {
    QString line = lines[i];
    if (fm.horizontalAdvance(line) > room.width()) {
      line = fm.elidedText(lines[i], Qt::ElideRight, room.width());
      if (line.size() <= 2) {
        const QString number = lines[i].section(':', 0, 0);
        line = i == 0 && number != lines[i] && fm.horizontalAdvance(number) <= room.width() ? number : QString();
      }
    }
    shown.append(line);
  }
  return shown;
}

QStringList TPartitionMap::ShownLabel(int k) const {
  if (BlockOf(k) == nullptr) return {};
  return FittedLines(BlockLabel(k), LabelRect(k));
}

void TPartitionMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect bar = Bar();
  // The disk: free space shows as the empty bar.
  p.fillRect(bar, palette().base());

  // Beyond the geometry's cylinders: hatched, behind the blocks that reach there.
  if (model_.PastDiskEnd) {
    const int end = PixelOf(model_.DiskEnd, model_.Sectors, bar.width() + 1);
    p.fillRect(SpanRect(end, bar.width() + 1), QBrush(palette().mid().color(), Qt::BDiagPattern));
  }

  auto fillBlock = [&](const MapBlock& b) {
    const QRect r = BlockRect(b.Number);
    p.fillRect(r, kBlockColours[(b.Number - 1) % mbr::kEntryCount]);  // a GPT's partitions in turn
    p.setPen(QPen(palette().dark().color(), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  };
  for (const MapBlock& b : model_.Blocks)
    if (b.Number != selected_) fillBlock(b);
  if (const MapBlock* b = BlockOf(selected_)) fillBlock(*b);
  for (const MapBlock& b : model_.Logical) {
    const QRect r = BlockRect(b.Number);
    p.fillRect(r, kLogicalColour);
    p.setPen(QPen(palette().dark().color(), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  // Shared sectors over the blocks, in the warning colour.
  const std::vector<QRect> shared = OverlapRects();
  for (const QRect& r : shared) {
    p.fillRect(r, OverlapColour());
    if (r.width() >= kMinHatchedPixels) p.fillRect(r, QBrush(Qt::white, Qt::BDiagPattern));
  }

  // Unallocated space: hatched in the frame's colour, labelled where it fits.
  const std::vector<QRect> free = FreeRects();
  for (const QRect& r : free) p.fillRect(r, QBrush(palette().mid().color(), Qt::FDiagPattern));

  // Each label in the part of its block that no other entry shares, each
  // line cut to that width.
  const QFontMetrics fm = fontMetrics();
  const int lineHeight = fm.height();
  auto drawLines = [&](const QStringList& lines, const QRect& room) {
    int y = room.top() + (room.height() - static_cast<int>(lines.size()) * lineHeight) / 2;
    for (const QString& line : lines) {
      p.drawText(QRect(room.left(), y, room.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += lineHeight;
    }
  };
  p.setPen(Qt::black);
  for (const MapBlock& b : model_.Blocks) {
    // An extended entry's own label gives way to its logical partitions'.
    if (!model_.Logical.empty() && mbr::IsExtendedType(b.Type)) continue;
    drawLines(ShownLabel(b.Number), LabelRect(b.Number));
  }
  for (const MapBlock& b : model_.Logical) drawLines(ShownLabel(b.Number), LabelRect(b.Number));
  p.setPen(palette().text().color());
  for (std::size_t i = 0; i < free.size(); ++i) {
    const QRect room = free[i].adjusted(2, 1, -2, -1);
    drawLines(FittedLines(FreeLabel(i), room), room);
  }

  // The selected entry framed in the highlight colour.
  if (BlockOf(selected_) != nullptr) {
    p.setPen(QPen(palette().highlight().color(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(BlockRect(selected_).adjusted(1, 1, -1, -1));
  }

  p.setPen(palette().dark().color());
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));

  // With the focus, the style's focus frame round the selected block (or the
  // whole bar), and the map's own frame in the highlight colour.
  if (hasFocus()) {
    p.setPen(QPen(palette().highlight().color(), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    const QRect block = BlockRect(selected_);
    focus.rect = BlockOf(selected_) == nullptr ? Bar().adjusted(2, 2, -2, -2)
                 : block.width() > 12      ? block.adjusted(3, 3, -3, -3)
                                           : block;
    focus.backgroundColor = palette().base().color();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void TPartitionMap::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (const int logical = LogicalAt(event->position().toPoint()); logical > 0) {
    emit BlockClicked(logical);
    return;
  }
  const int x = static_cast<int>(event->position().x()) - Bar().left();
  const int k = BlockAt(model_, Bar().width() + 1, x, selected_);
  if (k > 0) emit BlockClicked(k);
}

void TPartitionMap::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left: case Qt::Key_Up: step = -1; break;
    case Qt::Key_Right: case Qt::Key_Down: step = 1; break;
    case Qt::Key_Home: step = -static_cast<int>(model_.Blocks.size()); break;
    case Qt::Key_End: step = static_cast<int>(model_.Blocks.size()); break;
    default: QWidget::keyPressEvent(event); return;
  }
  const int k = NeighbourBlock(model_, selected_, step);
  if (k > 0 && k != selected_) emit BlockChosenByKey(k);
  // (No tool tip here: on X11 showing one takes the focus from the map. The
  // panel shows the chosen entry's type and size whole.)
  event->accept();
}

void TPartitionMap::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TPartitionMap::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

bool TPartitionMap::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int x = help->pos().x() - Bar().left();
    const int logical = LogicalAt(help->pos());
    const int k = logical > 0 ? logical : BlockAt(model_, Bar().width() + 1, x, 0);
    QString tip = k > 0 ? BlockToolTip(k) : QString();
    if (k == 0) {
      const std::vector<QRect> free = FreeRects();
      for (std::size_t i = 0; i < free.size(); ++i) {
        if (free[i].left() <= help->pos().x() && help->pos().x() <= free[i].right()) {
          const MapSpan& s = model_.Free[i];
          tip = FreeLabel(i).join(", ") + "\n" +
                Tr("Sectors %1 to %2").replace("%1", QString::number(s.First)).replace("%2", QString::number(s.Last));
        }
      }
    }
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}

QString SizeDisplayText(uint64_t sectors, uint32_t bytesPerSector) {
  const SizeText size = SizeOf(sectors, bytesPerSector);
  // Numbers as the chosen language writes them (a decimal comma in German),
  // without a group separator that "1.023 MiB" would mistake for a decimal one.
  QLocale locale = UiLocale();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(size.Value, 'f', size.Decimals) + ' ' + size.Unit;
}
