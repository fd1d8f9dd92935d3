// A pair of arrow buttons that steps a 32-bit position between Min and Max and
// keeps the text of an associated edit field in step with it, in decimal or as
// "$" and Digits hexadecimal digits.
//
// The buttons sit directly beside the associate (right or left, AlignButton),
// which keeps its own size and place; the control follows it when it moves or
// is resized. A held button repeats, stepping by Increment, by 10 x Increment
// after 3 seconds and by 100 x Increment after 6 seconds. The arrow keys in the
// associate step too (ArrowKeys). Before each step AllowStep asks OnChanging and
// OnChangingEx, after it StepClicked tells OnClick.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

class QTimer;
class QToolButton;

enum TUDAlignButton { udLeft, udRight };
enum TUDOrientation { udHorizontal, udVertical };
enum TUpDownDirection { updNone, updUp, updDown };
enum TUDBtnType { btNext, btPrev };

// An operation that the control refuses, such as a second up-down for a field.
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TNumUpDown : public QWidget {
  Q_OBJECT

 public:
  using ChangingEvent = std::function<void(TNumUpDown* sender, bool& allowChange)>;
  using ChangingExEvent = std::function<void(TNumUpDown* sender, bool& allowChange, int16_t newValue,
                                             TUpDownDirection direction)>;
  using ClickEvent = std::function<void(TNumUpDown* sender, TUDBtnType button)>;
  // Milliseconds from any fixed start; steady.
  using Clock = std::function<int64_t()>;

  explicit TNumUpDown(QWidget* parent = nullptr);

  TUDAlignButton AlignButton() const { return alignButton_; }
  void SetAlignButton(TUDAlignButton align);
  bool ArrowKeys() const { return arrowKeys_; }
  void SetArrowKeys(bool on);
  QWidget* Associate() const { return associate_; }
  // Throws EInvalidOperation when another up-down of the same parent already
  // has field; a field of another parent, or an up-down, is silently refused.
  void SetAssociate(QWidget* field);
  uint16_t Digits() const { return digits_; }
  void SetDigits(uint16_t digits);
  bool Hex() const { return hex_; }
  void SetHex(bool on);
  int32_t Min() const { return min_; }
  void SetMin(int32_t value);
  int32_t Max() const { return max_; }
  void SetMax(int32_t value);
  int32_t Increment() const { return increment_; }
  void SetIncrement(int32_t value);
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation orientation);  // exchanges width and height
  int32_t Position() const { return position_; }
  // Asks AllowStep first; writing the current position does nothing.
  void SetPosition(int32_t value);
  // Kept as a setting only: the field's text never has thousands separators.
  bool Thousands() const { return thousands_; }
  void SetThousands(bool on);
  bool Wrap() const { return wrap_; }
  void SetWrap(bool on);

  // The field's text of a position.
  std::string PositionText(int32_t position) const;

  ChangingEvent OnChanging;
  ChangingExEvent OnChangingEx;
  ClickEvent OnClick;

  // Replaces the time source of the acceleration. A clock of one's own also
  // takes over the repeat ticks: the caller calls RepeatTick itself.
  void SetClock(Clock clock);
  // One repeat of the held button (the repeat timer's tick).
  void RepeatTick();

  QToolButton* NextButton() const { return next_; }
  QToolButton* PrevButton() const { return prev_; }

 protected:
  // Decides on a step to pendingPosition (delta from the stored position).
  virtual bool AllowStep(int32_t pendingPosition, int32_t pendingDelta);
  virtual void StepClicked(TUDBtnType button);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One step by direction (+1 next, -1 previous) times the current increment.
  void Step(int direction, int64_t heldMs);
  void BeginHold(int direction);
  void EndHold();
  // Stores a changed style setting and rebuilds; the same value does nothing.
  template <typename T>
  void ChangeStyle(T& setting, T value);
  // What rebuilding the platform window did: place beside the associate,
  // arrows for the orientation, the field's text from the position.
  void Rebuild();
  void PlaceBesideAssociate();
  void LayOutButtons();
  void WriteFieldText(int32_t position);
  void DropAssociate();
  int64_t Now() const;

  TUDAlignButton alignButton_ = udRight;
  bool arrowKeys_ = true;
  QPointer<QWidget> associate_;
  uint16_t digits_ = 4;
  bool hex_ = false;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t increment_ = 1;
  TUDOrientation orientation_ = udVertical;
  int32_t position_ = 0;
  bool thousands_ = true;
  bool wrap_ = false;

  QToolButton* next_ = nullptr;
  QToolButton* prev_ = nullptr;
  QTimer* repeatTimer_ = nullptr;
  Clock clock_;
  bool ownClock_ = true;
  int holdDirection_ = 0;  // of the held button, 0 when none
  int64_t holdStart_ = 0;
  int64_t keyHoldStart_ = 0;
};
