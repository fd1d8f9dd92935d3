#include "editor/partitionmap.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "support/gettext.h"
#include "support/translatecomponent.h"

namespace {

// One soft colour per entry number, dark enough for a frame, light enough for text.
const QColor kBlockColours[mbr::kEntryCount] = {QColor(0x9E, 0xCA, 0xE1), QColor(0xA1, 0xD9, 0x9B),
                                                QColor(0xFD, 0xD0, 0xA2), QColor(0xCB, 0xC9, 0xE2)};
constexpr int kMargin = 2;  // between the frame and the blocks
constexpr int kMinOverlapPixels = 3;
constexpr int kMinHatchedPixels = 8;  // narrower shared spans are the warning colour alone

}  // namespace

TPartitionMap::TPartitionMap(QWidget* parent) : QWidget(parent) {
  setObjectName("PartitionMap");
  setMouseTracking(false);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TPartitionMap::SetTable(const std::array<mbr::EntryBytes, mbr::kEntryCount>& entries,
                             const mbr::DiskGeometry& geometry) {
  model_ = MapOfTable(entries, geometry);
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
  return nullptr;
}

QRect TPartitionMap::BlockRect(int k) const {
  const MapBlock* b = BlockOf(k);
  if (b == nullptr) return QRect();
  const PixelSpan p = BlockPixels(*b, model_.Sectors, Bar().width() + 1);
  return SpanRect(p.Left, p.Right);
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
  const QString name = item ? QString::fromStdString(TypeNameOfItem(GetText(*item)))
                            : "$" + QString("%1").arg(b->Type, 2, 16, QChar('0')).toUpper();
  return {QString::number(k) + ": " + name, SizeDisplayText(b->Last - b->First + 1, model_.SectorBytes)};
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
    p.fillRect(r, kBlockColours[b.Number - 1]);
    p.setPen(QPen(palette().dark().color(), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  };
  for (const MapBlock& b : model_.Blocks)
    if (b.Number != selected_) fillBlock(b);
  if (const MapBlock* b = BlockOf(selected_)) fillBlock(*b);
  // Shared sectors over the blocks, in the warning colour.
  const std::vector<QRect> shared = OverlapRects();
  for (const QRect& r : shared) {
    p.fillRect(r, OverlapColour());
    if (r.width() >= kMinHatchedPixels) p.fillRect(r, QBrush(Qt::white, Qt::BDiagPattern));
  }

  // Each label in the part of its block that no other entry shares, each
  // line cut to that width.
  const QFontMetrics fm = fontMetrics();
  const int lineHeight = fm.height();
  p.setPen(Qt::black);
  for (const MapBlock& b : model_.Blocks) {
    QRect text = BlockRect(b.Number).adjusted(2, 1, -2, -1);
    for (const QRect& r : shared) {
      if (r.left() <= text.left() && r.right() >= text.left()) text.setLeft(r.right() + 3);
      if (r.left() > text.left() && r.left() <= text.right()) text.setRight(r.left() - 3);
    }
    if (text.width() <= 0) continue;
    const QStringList lines = BlockLabel(b.Number);
    const int shown = std::min<int>(static_cast<int>(lines.size()), std::max(1, text.height() / lineHeight));
    int y = text.top() + (text.height() - shown * lineHeight) / 2;
    for (int i = 0; i < shown; ++i, y += lineHeight) {
      QString line = fm.elidedText(lines[i], Qt::ElideRight, text.width());
      if (line.size() <= 1 && line != lines[i]) {
        // Too narrow for the name: the entry's number alone, where it fits.
        const QString number = QString::number(b.Number);
        line = i == 0 && fm.horizontalAdvance(number) <= text.width() ? number : QString();
      }
      p.drawText(QRect(text.left(), y, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    }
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
}

void TPartitionMap::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int x = static_cast<int>(event->position().x()) - Bar().left();
  const int k = BlockAt(model_, Bar().width() + 1, x, selected_);
  if (k > 0) emit BlockClicked(k);
}

bool TPartitionMap::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int k = BlockAt(model_, Bar().width() + 1, help->pos().x() - Bar().left(), 0);
    if (k > 0) {
      QToolTip::showText(help->globalPos(), BlockLabel(k).join(", "), this);
    } else {
      QToolTip::hideText();
    }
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
