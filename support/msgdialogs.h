// orvane's message boxes: real modal QMessageBox objects (object name
// "MessageDialog"), stay-on-top, with the kind's icon and the widget library's
// translated title ("Information", "Error") unless a caption is given. Their text
// can be selected with the mouse and the keyboard; Ctrl+C copies the selection,
// or the whole text when nothing is selected.
// At (-1, -1) a box is centred on the screen; at any other position it is put
// there, moved by FitOnScreen to stay on the screen that holds the point.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>

void MessageDialogAt(const QString& caption, const QString& message, QMessageBox::Icon kind,
                     QPoint position, QMessageBox::StandardButtons buttons);
void InfoDialogAt(const QString& caption, const QString& message, QPoint position);
void InfoDialog(const QString& caption, const QString& message);
void ErrorDialogAt(const QString& caption, const QString& message, QPoint position);
void ErrorDialog(const QString& caption, const QString& message);
// A question with "Yes" and "No", centred, "No" the default (Enter, Escape and
// closing the box are no); true for "Yes".
bool QuestionDialog(const QString& caption, const QString& message);
// A warning that asks, centred, with the given buttons; gives the button chosen
// (Esc and the close box give the escape button, Cancel where it is offered).
QMessageBox::StandardButton ChoiceDialog(const QString& caption, const QString& message,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton);

// Keeps a width x height box 20 pixels inside a screenWidth x screenHeight
// screen: a negative coordinate becomes 20, a box reaching past the right or
// bottom edge moves back. A box bigger than the screen ends with a negative
// coordinate. (1000, 700) with 300 x 120 on 1024 x 768 gives (704, 628).
void FitOnScreen(int& x, int& y, int width, int height, int screenWidth, int screenHeight);
// The same on the primary screen.
void FitOnScreen(int& x, int& y, int width, int height);

// The mouse cursor in screen coordinates.
QPoint GetMousePosition();
