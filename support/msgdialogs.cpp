/*
 * Shows modal message boxes through one QMessageBox subclass that sets the title, the flags and
 * the copy shortcut and places itself when shown. The public functions build such a box on the
 * stack, run it with exec and return once the user has closed it. The plain information and error
 * functions pass through MessageDialogAt, which also normalises line breaks, while the question
 * and choice functions build their box directly because they need its answer. The placement
 * arithmetic is in FitOnScreen, which works in coordinates relative to one screen.
 */
#include "support/msgdialogs.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>

#include "support/gettext.h"

namespace {

QString LibraryText(const char* msgid) { return QString::fromStdString(LibGetText(msgid)); }

// An icon without a case of its own, NoIcon included, gets the information title.
QString KindTitle(QMessageBox::Icon kind) {
  switch (kind) {
    case QMessageBox::Critical: return LibraryText("Error");
    case QMessageBox::Warning: return LibraryText("Warning");
    case QMessageBox::Question: return LibraryText("Confirm");
    default: return LibraryText("Information");
  }
}

// A point on no screen, as in the gap beside a smaller monitor, gets the primary screen.
QScreen* ScreenAt(QPoint point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  return screen ? screen : QGuiApplication::primaryScreen();
}

// Every box of ours (msgdialogs.h): the kind's title unless a caption is
// given, the object name, stay-on-top. It takes its place once Qt has sized it
// to its text, which happens on showing.
class PlacedMessageBox : public QMessageBox {
 public:
  PlacedMessageBox(QMessageBox::Icon kind, const QString& caption, const QString& text,
                   QMessageBox::StandardButtons buttons, QPoint position)
      : QMessageBox(kind, caption.isEmpty() ? KindTitle(kind) : caption, text, buttons), position_(position) {
    setObjectName(QStringLiteral("MessageDialog"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Qt copies a message box's text only on Windows; here the selection, or
    // the whole message when nothing is selected.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] {
      // The label is found by the object name Qt gives it internally. If that finds nothing, the
      // selection counts as empty and the whole message is copied.
      const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      const QString selected = label ? label->selectedText() : QString();
      QGuiApplication::clipboard()->setText(selected.isEmpty() ? this->text() : selected);
    });
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // The base class must run first: it settles the size that the placement below measures.
    QMessageBox::showEvent(event);
    const QSize size = frameGeometry().size();
    // Both coordinates must be negative to centre the box, on the screen with the mouse cursor. A
    // single negative one is handled below as a margin.
    if (position_.x() < 0 && position_.y() < 0) {
      const QRect screen = ScreenAt(QCursor::pos())->geometry();
      move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
      return;
    }
    const QRect screen =
        ScreenAt(QPoint(std::max(position_.x(), 0), std::max(position_.y(), 0)))->geometry();
    // FitOnScreen expects coordinates relative to the screen. On a monitor starting at x = 1920, a
    // position of 2000 becomes 80, and the monitor's origin is added back in the move. A negative
    // coordinate is passed on as -1, which FitOnScreen turns into the margin.
    int x = position_.x() < 0 ? -1 : position_.x() - screen.x();
    int y = position_.y() < 0 ? -1 : position_.y() - screen.y();
    FitOnScreen(x, y, size.width(), size.height(), screen.width(), screen.height());
    move(screen.x() + x, screen.y() + y);
  }

 private:
  QPoint position_;
};

}  // namespace

// The margin is applied only when a coordinate is changed. With a 300 wide box on a 1024 wide
// screen, x = 724 ends exactly at the edge and stays, while x = 725 moves back to 704. The
// negative test comes first so that a defaulted 20 is also checked against the far edge.
void FitOnScreen(int& x, int& y, int width, int height, int screenWidth, int screenHeight) {
  const int margin = 20;
  if (x < 0) x = margin;
  if (y < 0) y = margin;
  if (x + width > screenWidth) x = screenWidth - width - margin;
  if (y + height > screenHeight) y = screenHeight - height - margin;
}

void FitOnScreen(int& x, int& y, int width, int height) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the size is 0 x 0, which avoids dereferencing a null pointer.
  const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
  FitOnScreen(x, y, width, height, size.width(), size.height());
}

void MessageDialogAt(const QString& caption, const QString& message, QMessageBox::Icon kind,
                     QPoint position, QMessageBox::StandardButtons buttons) {
  // A lone carriage return breaks the line, as the messages of the number
  // edits expect; Qt would show it as nothing.
  QString text = message;
  // The pair must be replaced first, or "\r\n" would end up as two line breaks: "a\r\nb\rc"
  // becomes "a\nb\nc".
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  PlacedMessageBox box(kind, caption, text, buttons, position);
  box.exec();
}

void InfoDialogAt(const QString& caption, const QString& message, QPoint position) {
  MessageDialogAt(caption, message, QMessageBox::Information, position, QMessageBox::Ok);
}

void InfoDialog(const QString& caption, const QString& message) {
  InfoDialogAt(caption, message, QPoint(-1, -1));
}

void ErrorDialogAt(const QString& caption, const QString& message, QPoint position) {
  MessageDialogAt(caption, message, QMessageBox::Critical, position, QMessageBox::Ok);
}

void ErrorDialog(const QString& caption, const QString& message) {
  ErrorDialogAt(caption, message, QPoint(-1, -1));
}

bool QuestionDialog(const QString& caption, const QString& message) {
  PlacedMessageBox box(QMessageBox::Question, caption, message, QMessageBox::Yes | QMessageBox::No, QPoint(-1, -1));
  box.setDefaultButton(QMessageBox::No);
  // Closing the box without a click then counts as No, so the comparison below is true only for an
  // explicit Yes.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QMessageBox::StandardButton ChoiceDialog(const QString& caption, const QString& message,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) {
  PlacedMessageBox box(QMessageBox::Warning, caption, message, buttons, QPoint(-1, -1));
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QPoint GetMousePosition() { return QCursor::pos(); }
