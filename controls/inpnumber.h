// The modal number input dialog: a prompt, an edit field with an up-down
// control beside it, an optional units label, OK and Cancel. OK is refused,
// with an error box at the field, while the field holds no number within the
// limits; the texts are translated in the "dialogs" domain.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class TNumUpDown;

class TInputNumberDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TInputNumberDialog(QWidget* parent = nullptr);

  // Fills the dialog for one question (as ShowNumberInput describes).
  void Prepare(QPoint position, const QString& title, const QString& prompt, const QString& units,
               const QString& cancelCaption, uint16_t digits, int32_t min, int32_t max, bool hex,
               int32_t value);
  // The field also takes a size with a binary unit ("100M", "2G", "512K"),
  // converted to sectors of this many bytes; 0: numbers only (as designed).
  void AcceptSizes(uint32_t bytesPerSector);

  QLabel* Descriptor = nullptr;
  QLineEdit* NumFeld = nullptr;
  TNumUpDown* NumUpDown = nullptr;
  QLabel* Units = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // The designed client size.
  static constexpr int kWidth = 188;
  static constexpr int kHeight = 91;

 protected:
  // A close with OK is checked first; Cancel, Esc and the close box are not.
  void done(int result) override;

 private:
  void FormCreate();
  // The check of an OK: false, after the error box, when the dialog stays.
  bool FormCloseQuery();
  // Widens the field or the dialog where a text would not fit.
  void FitTexts(uint16_t digits);
  uint32_t sectorBytes_ = 0;
};

// Asks for a number between min and max (both included), showing value first,
// in hexadecimal ("$" and digits digits) when hex is set. The dialog's top-left
// corner is at position, or it is centred on the desktop when position.x() < 0.
// An empty cancelCaption keeps the translated "Cancel". True with value set
// when the user confirmed with OK; false with value unchanged otherwise.
// sectorBytes other than 0: a number of sectors may also be typed as a size
// with a binary unit (AcceptSizes), and an unreadable text is answered with
// the forms that are accepted.
bool ShowNumberInput(QPoint position, const QString& title, const QString& prompt, const QString& units,
                     const QString& cancelCaption, uint16_t digits, int32_t min, int32_t max, bool hex,
                     int32_t& value, uint32_t sectorBytes = 0);
