/*
 * Keys are filtered as they are typed, and the text becomes a number when Value() runs, which
 * losing the focus does through FocusLeft(). The other way, SetValue() and each setting that
 * really changes write held_ into the field in the format of layout_. Typed text not yet taken
 * over by Value() is therefore lost when a setting changes.
 */
#include "controls/numberedit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "controls/beep.h"

TNumberEdit::TNumberEdit(QWidget* parent) : QLineEdit(parent) { setText(QStringLiteral("0")); }

int64_t TNumberEdit::Value() {
  const TNumberReading reading = ReadNumberText(text().toStdString(), layout_.NumMode);
  // One beep for each unreadable part; the others still count: in decimal, 1_x_2 beeps once and
  // gives 1 * 65536 + 0 + 2 = 65538.
  for (int i = 0; i < reading.BadParts; ++i) controls::DefaultBeep();
  held_ = reading.Value;
  return held_;
}

void TNumberEdit::SetValue(int64_t value) {
  held_ = value;
  ShowHeldValue();
}

void TNumberEdit::ShowHeldValue() { setText(QString::fromStdString(ShowNumberText(held_, layout_))); }

template <typename T>
void TNumberEdit::ChangeSetting(T& setting, T value) {
  // An equal setting returns before ShowHeldValue(), which would overwrite text the user is still
  // typing.
  if (setting == value) return;
  setting = value;
  ShowHeldValue();
}

void TNumberEdit::SetNumMode(TNumMode mode) { ChangeSetting(layout_.NumMode, mode); }
void TNumberEdit::SetDigits(uint16_t digits) { ChangeSetting(layout_.Digits, digits); }
void TNumberEdit::SetBits(uint16_t bits) { ChangeSetting(layout_.Bits, bits == 0 ? uint16_t{32} : bits); }
void TNumberEdit::SetPrefix(bool prefix) { ChangeSetting(layout_.Prefix, prefix); }
void TNumberEdit::SetBytes(bool bytes) { ChangeSetting(layout_.Bytes, bytes); }
void TNumberEdit::SetGroupDigits(uint16_t group) { ChangeSetting(layout_.GroupDigits, group); }

bool TNumberEdit::AcceptsKey(char ch) { return AcceptsNumberKey(ch); }

void TNumberEdit::cut() {
  if (!isReadOnly()) QLineEdit::cut();
}

void TNumberEdit::paste() {
  if (!isReadOnly()) QLineEdit::paste();
}

void TNumberEdit::keyPressEvent(QKeyEvent* event) {
  // Only typed characters are filtered; editing keys, Delete (which X11 sends
  // as character 127) and shortcuts with a modifier pass on.
  const QString typed = event->text();
  const bool shortcut = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  if (typed.size() >= 1 && !shortcut) {
    const char32_t c = typed.toUcs4().value(0);
    // c >= 128 is tested before the cast, so AcceptsKey() sees ASCII only and a wide character
    // cannot be cut down to a valid digit.
    if (c >= 32 && c != 127 && (c >= 128 || !AcceptsKey(static_cast<char>(c)))) {
      event->accept();
      controls::DefaultBeep();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

// Window activation and context menus move the focus away and back without
// the user leaving the field, so they count neither as arriving nor leaving.
static bool MovesBetweenControls(const QFocusEvent* event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

void TNumberEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!MovesBetweenControls(event)) return;
  // A focus by mouse leaves the selection alone, so that the click can place the cursor.
  if (autoSelect_ && event->reason() != Qt::MouseFocusReason)
    selectAll();
  else if (!autoSelect_)
    deselect();  // QLineEdit itself selects all on Tab
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (MovesBetweenControls(event)) FocusLeft();
}

void TNumberEdit::FocusLeft() { Value(); }
