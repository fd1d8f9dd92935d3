// TRangeEdit and its range error.
#include <QCoreApplication>

#include "controls/beep.h"
#include "controls/numberedit.h"

namespace {

// Posted to the range edit after it was left out of range: the error is
// raised from this event's handler, straight under the event loop's notify.
const QEvent::Type kRaiseRangeError = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

EUserRangeError::EUserRangeError(int32_t minValue, int32_t maxValue, TNumMode mode)
    : std::range_error(RangeErrorMessage(minValue, maxValue, mode)) {}

TRangeEdit::TRangeEdit(QWidget* parent) : TNumberEdit(parent) {}

int32_t TRangeEdit::Held32() const {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(HeldValue())));
}

int32_t TRangeEdit::ClampToRange(int32_t x) const { return ClampValueToRange(x, minValue_, maxValue_); }

void TRangeEdit::SetMinValue(int32_t value) {
  // Only the held value follows the limit; the text stays as it stands.
  minValue_ = value;
  SetHeldValue(ClampToRange(Held32()));
}

void TRangeEdit::SetMaxValue(int32_t value) {
  maxValue_ = value;
  SetHeldValue(ClampToRange(Held32()));
}

void TRangeEdit::SetValue(int32_t value) {
  if (rangeCheck_) value = ClampToRange(value);
  TNumberEdit::SetValue(value);
}

int32_t TRangeEdit::ReadText() {
  const TRangeReading reading = ReadRangeText(text().toStdString(), Layout(), minValue_);
  if (reading.Failed) controls::DefaultBeep();
  return reading.Value;
}

int32_t TRangeEdit::Value() {
  SetValue(ReadText());
  return Held32();
}

void TRangeEdit::FocusLeft() {
  TNumberEdit::FocusLeft();
  if (!rangeCheck_) return;
  const int32_t number = ReadText();
  const int32_t clamped = ClampToRange(number);
  SetValue(clamped);
  if (clamped == number) return;
  controls::DefaultBeep();
  errorMin_ = minValue_;
  errorMax_ = maxValue_;
  errorMode_ = NumMode();
  // A focus change cannot be refused in Qt, and an exception must not cross
  // the focus handling: take the focus back and raise from a posted event.
  QCoreApplication::postEvent(this, new QEvent(kRaiseRangeError));
}

bool TRangeEdit::event(QEvent* event) {
  if (event->type() == kRaiseRangeError) {
    setFocus(Qt::OtherFocusReason);
    throw EUserRangeError(errorMin_, errorMax_, errorMode_);
  }
  return TNumberEdit::event(event);
}
