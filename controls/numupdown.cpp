/*
 * Turns button presses, timer repeats and arrow keys in the associated field into Step() calls.
 * Step() asks the handlers through AllowStep(), moves position_ within the limits or around them,
 * reports the click and writes the new text into the field. position_ is the value that counts:
 * the field is written and never read, so typed text is replaced at the next step. An event filter
 * on the field supplies the keys and keeps the control beside it, and clock_ supplies the holding
 * times that set the acceleration.
 */
#include "controls/numupdown.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "support/gettext.h"
#include "controls/numedittext.h"
#include "controls/numtext.h"

namespace {

// A held button waits this long before repeating, then repeats at this rate.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 80;

// The acceleration table: (seconds held, multiple of the increment).
struct AccelStep {
  int64_t fromMs;
  int factor;
};
// The first match wins, so the rows must run from the longest time down; the 0 row catches the
// rest. Held 3500 ms with an increment of 5, a step is 50.
constexpr AccelStep kAccel[] = {{6000, 100}, {3000, 10}, {0, 1}};

int AccelFactor(int64_t heldMs) {
  for (const auto& a : kAccel)
    if (heldMs >= a.fromMs) return a.factor;
  return 1;
}

int64_t SteadyMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

std::string NameOf(const QObject* object) { return object->objectName().toStdString(); }

}  // namespace

TNumUpDown::TNumUpDown(QWidget* parent) : QWidget(parent), clock_(SteadyMs) {
  // A click must not take the focus, which would count as leaving the field.
  setFocusPolicy(Qt::NoFocus);
  next_ = new QToolButton(this);
  next_->setObjectName(QStringLiteral("NextButton"));
  prev_ = new QToolButton(this);
  prev_->setObjectName(QStringLiteral("PrevButton"));
  for (QToolButton* b : {next_, prev_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
  }
  // A press steps at once; a double click arrives as a second press.
  connect(next_, &QToolButton::pressed, this, [this] { BeginHold(+1); });
  connect(prev_, &QToolButton::pressed, this, [this] { BeginHold(-1); });
  connect(next_, &QToolButton::released, this, &TNumUpDown::EndHold);
  connect(prev_, &QToolButton::released, this, &TNumUpDown::EndHold);

  repeatTimer_ = new QTimer(this);
  connect(repeatTimer_, &QTimer::timeout, this, [this] {
    repeatTimer_->setInterval(kRepeatIntervalMs);
    RepeatTick();
  });

  // As wide as a scroll bar's arrow and one and a half times as high.
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  resize(extent, extent + extent / 2);
  LayOutButtons();
}

int64_t TNumUpDown::Now() const { return clock_(); }

void TNumUpDown::SetClock(Clock clock) {
  // Must come before the move, which may empty clock. With a clock from outside BeginHold() starts
  // no timer, so repeats then come only from calls of RepeatTick().
  ownClock_ = !clock;
  clock_ = clock ? std::move(clock) : Clock(SteadyMs);
  repeatTimer_->stop();
}

std::string TNumUpDown::PositionText(int32_t position) const {
  return ::PositionText(position, hex_, digits_);
}

void TNumUpDown::WriteFieldText(int32_t position) {
  // Nothing is written when there is no field or it is not a QLineEdit. setText alone does not
  // change the held value of a TNumberEdit, which takes the number over at its next Value().
  if (auto* field = qobject_cast<QLineEdit*>(associate_.data()))
    field->setText(QString::fromStdString(PositionText(position)));
}

bool TNumUpDown::AllowStep(int32_t pendingPosition, int32_t pendingDelta) {
  bool allowChange = true;
  TUpDownDirection direction = pendingDelta < 0 ? updDown : updUp;
  // From 100 with maximum 100, +1 is announced as updNone; Step() clamps or wraps it afterwards if
  // the handlers allow it.
  if ((pendingPosition < min_ && pendingDelta < 0) || (pendingPosition > max_ && pendingDelta > 0))
    direction = updNone;
  // Text typed into the field and not taken over is discarded.
  WriteFieldText(position_);
  if (OnChanging) OnChanging(this, allowChange);
  if (OnChangingEx)
    OnChangingEx(this, allowChange, static_cast<int16_t>(static_cast<uint16_t>(pendingPosition)), direction);
  return allowChange;
}

void TNumUpDown::StepClicked(TUDBtnType button) {
  if (OnClick) OnClick(this, button);
}

void TNumUpDown::Step(int direction, int64_t heldMs) {
  const int64_t delta = int64_t{direction} * increment_ * AccelFactor(heldMs);
  const int64_t pending = int64_t{position_} + delta;
  // The pending position as the 32-bit value the notice carries.
  const auto pending32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(pending)));
  // Clamped and not cut to 32 bits, so that the sign, from which AllowStep() takes the direction,
  // survives.
  const auto delta32 = static_cast<int32_t>(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX));
  if (!AllowStep(pending32, delta32)) return;

  // The step itself stops at the limits, or continues at the other end.
  const int64_t lo = std::min(min_, max_);
  const int64_t hi = std::max(min_, max_);
  int64_t next = pending;
  if (next < lo || next > hi) {
    if (wrap_) {
      // Past one end the count goes on from the other: modulo the range size.
      const int64_t size = hi - lo + 1;
      // The remainder of a negative number is negative, hence the added size. Range 0 to 9: 8 + 5
      // = 13 gives 3, and 2 - 5 = -3 gives -3 + 10 = 7.
      next = lo + (((next - lo) % size) + size) % size;
    } else {
      next = std::clamp(next, lo, hi);
    }
  }
  const auto newPosition = static_cast<int32_t>(next);

  // The click notice already sees the new position; the field follows after.
  const int32_t oldPosition = position_;
  position_ = newPosition;
  // Goes by how the position moved, not by the button: an upward step that wraps from 9 to 0
  // reports btPrev, and one stopped at the limit reports nothing.
  if (newPosition > oldPosition) StepClicked(btNext);
  else if (newPosition < oldPosition) StepClicked(btPrev);
  WriteFieldText(position_);
}

void TNumUpDown::BeginHold(int direction) {
  holdDirection_ = direction;
  holdStart_ = Now();
  Step(direction, 0);
  if (ownClock_) {
    // Set anew on each press, since the previous hold may have left the short repeat interval.
    repeatTimer_->setInterval(kRepeatDelayMs);
    repeatTimer_->start();
  }
}

void TNumUpDown::EndHold() {
  holdDirection_ = 0;
  repeatTimer_->stop();
}

void TNumUpDown::RepeatTick() {
  if (holdDirection_ == 0) return;
  Step(holdDirection_, Now() - holdStart_);
}

void TNumUpDown::SetPosition(int32_t value) {
  if (value == position_) return;
  // Subtracted as unsigned, because the distance between two 32-bit values can overflow a signed
  // one.
  if (!AllowStep(value, static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(position_))))
    return;
  position_ = value;
  WriteFieldText(position_);
}

void TNumUpDown::SetMin(int32_t value) { min_ = value; }
void TNumUpDown::SetMax(int32_t value) { max_ = value; }
void TNumUpDown::SetIncrement(int32_t value) { increment_ = value; }

template <typename T>
void TNumUpDown::ChangeStyle(T& setting, T value) {
  if (setting == value) return;
  setting = value;
  Rebuild();
}

void TNumUpDown::SetDigits(uint16_t digits) { ChangeStyle(digits_, digits); }

void TNumUpDown::SetHex(bool on) {
  hex_ = on;
  Rebuild();
}

void TNumUpDown::SetOrientation(TUDOrientation orientation) {
  if (orientation == orientation_) return;
  // Swaps the sides; the test above keeps a repeated call from swapping them back.
  resize(height(), width());
  ChangeStyle(orientation_, orientation);
}

void TNumUpDown::SetAlignButton(TUDAlignButton align) { ChangeStyle(alignButton_, align); }
void TNumUpDown::SetArrowKeys(bool on) { ChangeStyle(arrowKeys_, on); }
void TNumUpDown::SetThousands(bool on) { ChangeStyle(thousands_, on); }
void TNumUpDown::SetWrap(bool on) { ChangeStyle(wrap_, on); }

void TNumUpDown::Rebuild() {
  LayOutButtons();
  PlaceBesideAssociate();
  WriteFieldText(position_);
}

void TNumUpDown::SetAssociate(QWidget* field) {
  if (field) {
    const QObject* parentObject = parent();
    if (parentObject) {
      for (const TNumUpDown* other : parentObject->findChildren<TNumUpDown*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != this && other->Associate() == field) {
          std::string message = LibGetText("%s is already associated with %s");
          message = FillPlaceholder(message, NameOf(field));
          message = FillPlaceholder(message, NameOf(other));
          throw EInvalidOperation(message);
        }
      }
    }
  }
  // The sibling check comes first, so its exception leaves the old association intact. From here
  // on the old one is gone, even when the next line turns the new field down.
  DropAssociate();
  // PlaceBesideAssociate() uses the field's coordinates as they are, which only fits under the
  // same parent.
  if (!field || field->parent() != parent() || qobject_cast<TNumUpDown*>(field)) return;
  associate_ = field;
  field->installEventFilter(this);
  connect(field, &QObject::destroyed, this, &TNumUpDown::DropAssociate);
  PlaceBesideAssociate();
  WriteFieldText(position_);
}

void TNumUpDown::DropAssociate() {
  if (associate_) {
    associate_->removeEventFilter(this);
    // Without this, associating the same field again would connect the signal twice.
    disconnect(associate_, &QObject::destroyed, this, &TNumUpDown::DropAssociate);
  }
  associate_ = nullptr;
}

void TNumUpDown::PlaceBesideAssociate() {
  if (!associate_) return;
  const QRect field = associate_->geometry();
  const int x = alignButton_ == udRight ? field.x() + field.width() : field.x() - width();
  setGeometry(x, field.y(), width(), field.height());
}

void TNumUpDown::LayOutButtons() {
  const int w = width();
  const int h = height();
  if (orientation_ == udVertical) {
    next_->setArrowType(Qt::UpArrow);
    prev_->setArrowType(Qt::DownArrow);
    next_->setGeometry(0, 0, w, h / 2);
    prev_->setGeometry(0, h / 2, w, h - h / 2);
  } else {
    next_->setArrowType(Qt::RightArrow);
    prev_->setArrowType(Qt::LeftArrow);
    prev_->setGeometry(0, 0, w / 2, h);
    next_->setGeometry(w / 2, 0, w - w / 2, h);
  }
}

void TNumUpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutButtons();
  update();
}

bool TNumUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == associate_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize: PlaceBesideAssociate(); break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!arrowKeys_ || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)) break;
        // A held key accelerates like a held button.
        if (!key->isAutoRepeat()) keyHoldStart_ = Now();
        // The first press steps by one increment; auto-repeats pass the time since then, so they
        // speed up by kAccel. Returning true keeps the key from the field.
        Step(key->key() == Qt::Key_Up ? +1 : -1, key->isAutoRepeat() ? Now() - keyHoldStart_ : 0);
        return true;
      }
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
