/*
 * Wraps Qt's event delivery in a try block, so that exceptions stop here and do not unwind through
 * Qt's event loop.
 */
#include "support/application.h"

#include <exception>

#include "support/msgdialogs.h"
#include "support/translatecomponent.h"

// QApplication keeps the reference, so argc and argv must outlive this object.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ErrorDialog(TrLib("Error"), QString::fromStdString(e.what()));
  } catch (...) {
    ErrorDialog(TrLib("Error"), TrLib("Unknown error"));
  }
  return true;  // handled: the event goes no further
}
