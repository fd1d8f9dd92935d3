#include "controls/inpnumber.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <climits>
#include <optional>

#include "support/msgdialogs.h"
#include "controls/numtext.h"
#include "controls/numupdown.h"
#include "controls/sizetext.h"
#include "support/translatecomponent.h"

namespace {

constexpr const char* kDialogsDomain = "dialogs";

// The dialog of the running ShowNumberInput, empty otherwise.
QPointer<TInputNumberDialog> runningDialog;

}  // namespace

TInputNumberDialog::TInputNumberDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("InputNumberDialog"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The designed font: 8 points, in the desktop's own family.
  QFont designFont = QApplication::font();
  designFont.setPointSize(8);
  setFont(designFont);
  setFixedSize(kWidth, kHeight);

  Descriptor = new QLabel(QStringLiteral("Descriptor"), this);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  Descriptor->setGeometry(5, 10, 48, 13);

  NumFeld = new QLineEdit(QStringLiteral("0"), this);
  NumFeld->setObjectName(QStringLiteral("NumFeld"));
  NumFeld->setGeometry(5, 30, 96, 21);

  NumUpDown = new TNumUpDown(this);
  NumUpDown->setObjectName(QStringLiteral("NumUpDown"));
  NumUpDown->setGeometry(101, 30, 16, 21);
  NumUpDown->SetDigits(0);
  NumUpDown->SetAssociate(NumFeld);

  Units = new QLabel(this);
  Units->setObjectName(QStringLiteral("Units"));
  Units->setGeometry(125, 33, 3, 13);

  OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(5, 60, 71, 26);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(85, 60, 96, 26);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well

  FormCreate();
}

void TInputNumberDialog::FormCreate() { TranslateComponent(this, kDialogsDomain); }

void TInputNumberDialog::Prepare(QPoint position, const QString& title, const QString& prompt,
                                 const QString& units, const QString& cancelCaption, uint16_t digits,
                                 int32_t min, int32_t max, bool hex, int32_t value) {
  setWindowTitle(title);
  if (!cancelCaption.isEmpty()) CancelBtn->setText(cancelCaption);
  Descriptor->setText(prompt);
  Descriptor->adjustSize();
  Units->setText(units);

  NumUpDown->SetDigits(digits);
  NumUpDown->SetHex(hex);
  NumUpDown->SetMin(min);
  NumUpDown->SetMax(max);
  NumUpDown->SetPosition(value);
  FitTexts(digits);

  if (position.x() < 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
    const QSize outer = frameGeometry().size().expandedTo(size());
    move(desktop.center() - QPoint(outer.width() / 2, outer.height() / 2));
  } else {
    move(position);  // as asked, without any correction for the screen edges
  }
  NumFeld->setFocus();
}

void TInputNumberDialog::AcceptSizes(uint32_t bytesPerSector) {
  sectorBytes_ = bytesPerSector;
  NumFeld->setToolTip(bytesPerSector == 0 ? QString()
                                          : TrIn(kDialogsDomain, "A number of sectors, or a size such as 512K, 100M or 2G"));
}

void TInputNumberDialog::FitTexts(uint16_t digits) {
  const QFontMetrics metrics(font());
  // The field is as wide as digits + 2 zeros, as designed; wider only when the
  // longest text it can show would not fit between its frame and margins.
  int width = metrics.horizontalAdvance(QString::fromStdString(RepeatChar('0', digits + 2)));
  QString longest;
  for (const int32_t n : {NumUpDown->Min(), NumUpDown->Max(), NumUpDown->Position()}) {
    const QString text = QString::fromStdString(NumUpDown->PositionText(n));
    if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(longest)) longest = text;
  }
  QStyleOptionFrame option;
  option.initFrom(NumFeld);
  option.lineWidth = NumFeld->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, NumFeld);
  const QMargins margins = NumFeld->textMargins();
  const int textRoom = metrics.horizontalAdvance(longest) + metrics.averageCharWidth() + margins.left() +
                       margins.right();
  const int needed =
      NumFeld->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(textRoom, NumFeld->height()), NumFeld)
          .width();
  width = std::max(width, needed);
  NumFeld->resize(width, NumFeld->height());  // the up-down follows the field

  // The units stand 20 pixels right of the field, clear of the up-down.
  const int fieldRight = NumFeld->x() + NumFeld->width();
  Units->move(fieldRight + std::max(20, NumUpDown->width() + 4), Units->y());
  Units->adjustSize();

  // Buttons grow only when their caption would clip; the dialog grows with
  // whatever reaches past its designed width.
  for (QPushButton* button : {OKBtn, CancelBtn}) {
    // Icon, gap and caption between the button's margins and frame; the
    // style's size hint would add a minimum width of its own.
    const QStyle* buttonStyle = button->style();
    const int needed = button->iconSize().width() + 4 + metrics.horizontalAdvance(button->text()) +
                       2 * buttonStyle->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                       2 * buttonStyle->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    if (needed > button->width()) button->resize(needed, button->height());
  }
  CancelBtn->move(std::max(CancelBtn->x(), OKBtn->x() + OKBtn->width() + 9), CancelBtn->y());
  int dialogWidth = kWidth;
  const auto reach = [&dialogWidth](const QWidget* w, int margin) {
    dialogWidth = std::max(dialogWidth, w->x() + w->width() + margin);
  };
  reach(Descriptor, 5);
  // The up-down moves beside the resized field only once the dialog shows, so
  // its place is reckoned from the field.
  dialogWidth = std::max(dialogWidth, fieldRight + NumUpDown->width() + 5);
  if (!Units->text().isEmpty()) reach(Units, 5);
  reach(CancelBtn, 7);
  setFixedSize(dialogWidth, kHeight);
}

bool TInputNumberDialog::FormCloseQuery() {
  QString message;
  const std::string text = NumFeld->text().toStdString();
  std::optional<int64_t> number;
  try {
    // Decimal, or hexadecimal after "$", whatever the display mode.
    number = TextToInteger(text);
  } catch (const std::exception&) {
    // A size with a unit, where the dialog asks for sectors.
    if (sectorBytes_ != 0) number = SizeTextToSectors(text, sectorBytes_);
  }
  if (!number) {
    message = sectorBytes_ == 0
                  ? TrIn(kDialogsDomain, "Error: Invalid input")
                  : TrIn(kDialogsDomain,
                         "Error: Invalid input. Accepted: a number of sectors (decimal, or hexadecimal after \"$\") "
                         "or a size with a binary unit, such as 512K, 100M or 2G.");
  } else if (*number < NumUpDown->Min() || *number > NumUpDown->Max()) {
    // A size beyond 32 bits shows as the largest number the field holds.
    NumUpDown->SetPosition(static_cast<int32_t>(std::clamp<int64_t>(*number, INT32_MIN, INT32_MAX)));
    const std::string range =
        NumUpDown->PositionText(NumUpDown->Min()) + " .. " + NumUpDown->PositionText(NumUpDown->Max());
    message = TrIn(kDialogsDomain, "Error: Out of Range (%s)").replace(QStringLiteral("%s"), QString::fromStdString(range));
  } else {
    NumUpDown->SetPosition(static_cast<int32_t>(*number));
  }
  if (message.isEmpty()) return true;
  ErrorDialogAt(windowTitle(), message, NumFeld->mapToGlobal(QPoint(NumFeld->width(), NumFeld->height())));
  NumFeld->setFocus();
  return false;
}

void TInputNumberDialog::done(int result) {
  if (result == QDialog::Accepted && !FormCloseQuery()) return;
  QDialog::done(result);
}

bool ShowNumberInput(QPoint position, const QString& title, const QString& prompt, const QString& units,
                     const QString& cancelCaption, uint16_t digits, int32_t min, int32_t max, bool hex,
                     int32_t& value, uint32_t sectorBytes) {
  // One dialog at a time: a call while one is open is refused.
  if (runningDialog) return false;
  auto* dialog = new TInputNumberDialog;
  runningDialog = dialog;
  dialog->Prepare(position, title, prompt, units, cancelCaption, digits, min, max, hex, value);
  dialog->AcceptSizes(sectorBytes);
  const bool confirmed = dialog->exec() == QDialog::Accepted;
  if (confirmed) value = dialog->NumUpDown->Position();
  dialog->deleteLater();
  runningDialog = nullptr;
  return confirmed;
}
