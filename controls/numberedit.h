// Single-line edits that hold a number: TNumberEdit keeps a signed 64-bit value
// and shows it in decimal, hexadecimal, octal or binary (prefix, padding,
// grouping, byte by byte); TRangeEdit holds a 32-bit value between two limits
// and raises EUserRangeError when it is left with a number outside them.
//
// The text and the held value may differ while the user types: reading
// Value() takes the text over, writing Value() or any display setting shows
// the held value again. The text rules themselves are in numedittext.h.
#pragma once

#include <QEvent>
#include <QLineEdit>

#include <cstdint>
#include <stdexcept>

#include "controls/numedittext.h"

class TNumberEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TNumberEdit(QWidget* parent = nullptr);

  // Reads the text into the held value (an unreadable part beeps and counts
  // as 0) and gives it; the text stays as it is.
  int64_t Value();
  // Holds value and shows it.
  void SetValue(int64_t value);
  // The held value as last read or written, without reading the text.
  int64_t HeldValue() const { return held_; }

  // Display settings; a change shows the held value again.
  TNumMode NumMode() const { return layout_.NumMode; }
  void SetNumMode(TNumMode mode);
  uint16_t Digits() const { return layout_.Digits; }
  void SetDigits(uint16_t digits);
  uint16_t Bits() const { return layout_.Bits; }
  void SetBits(uint16_t bits);  // 0 is stored as 32
  bool Prefix() const { return layout_.Prefix; }
  void SetPrefix(bool prefix);
  bool Bytes() const { return layout_.Bytes; }
  void SetBytes(bool bytes);
  uint16_t GroupDigits() const { return layout_.GroupDigits; }
  void SetGroupDigits(uint16_t group);

  // Select the whole text when the focus arrives other than by the mouse.
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }

  // Whether a typed character may enter the field (see AcceptsNumberKey).
  virtual bool AcceptsKey(char ch);

  // Alignment is Qt's own (setAlignment); read-only is setReadOnly.

 public slots:
  // Cut and paste requests (an Edit menu, invokeMethod) are ignored while the
  // field is read-only; QLineEdit's own slots would change its text.
  void cut();
  void paste();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  // What leaving the field does: TNumberEdit reads the text.
  virtual void FocusLeft();

  const TNumberLayout& Layout() const { return layout_; }
  void ShowHeldValue();
  // Replaces the held value without touching the text.
  void SetHeldValue(int64_t value) { held_ = value; }

 private:
  template <typename T>
  void ChangeSetting(T& setting, T value);

  TNumberLayout layout_;
  int64_t held_ = 0;
  bool autoSelect_ = true;
};

// Raised when a range edit is left with a number outside its limits; the
// message is "Fehler:" CR "zulässiger Bereich: (…)", German in every language.
class EUserRangeError : public std::range_error {
 public:
  EUserRangeError(int32_t minValue, int32_t maxValue, TNumMode mode);
};

// A number edit for 32-bit values with MinValue..MaxValue (equal limits: no
// limit). Leaving it with a number outside the limits (RangeCheck on) shows
// the nearest limit, beeps, takes the focus back and throws EUserRangeError
// from an event handler of its own, for the application's notify to show:
// the program's application object must catch exceptions there (TApplication).
class TRangeEdit : public TNumberEdit {
  Q_OBJECT

 public:
  explicit TRangeEdit(QWidget* parent = nullptr);

  // Reads the text (unreadable: beep, MinValue), writes it through SetValue
  // (so the field shows it in its format) and gives the held value.
  int32_t Value();
  // Clamped to the limits when RangeCheck is on, then held and shown.
  void SetValue(int32_t value);

  int32_t MinValue() const { return minValue_; }
  void SetMinValue(int32_t value);  // clamps the held value; the text stays
  int32_t MaxValue() const { return maxValue_; }
  void SetMaxValue(int32_t value);
  bool RangeCheck() const { return rangeCheck_; }
  void SetRangeCheck(bool on) { rangeCheck_ = on; }

  int32_t ClampToRange(int32_t x) const;

 protected:
  void FocusLeft() override;
  bool event(QEvent* event) override;

 private:
  // The held value's low 32 bits as signed.
  int32_t Held32() const;
  int32_t ReadText();

  int32_t minValue_ = 0;
  int32_t maxValue_ = 100;
  bool rangeCheck_ = true;
  // The range error waiting to be raised from the posted event.
  int32_t errorMin_ = 0;
  int32_t errorMax_ = 0;
  TNumMode errorMode_ = nmDecimal;
};
