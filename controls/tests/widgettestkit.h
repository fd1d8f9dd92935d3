// Helpers of the widget tests: the program's own application object (which
// shows exceptions escaping an event in an error box) and answering modal
// dialogs from a timer.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "application.h"

namespace testkit {

// Calls answer with the first modal widget named objectName that opens; the
// answer closes it (or opens the next one). The watch ends when the returned
// timer goes, so that an answer never outlives what it writes to.
[[nodiscard]] inline std::unique_ptr<QTimer> WhenModal(const QString& objectName,
                                                       std::function<void(QWidget*)> answer) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(5);
  QTimer* t = timer.get();
  QObject::connect(t, &QTimer::timeout, [t, objectName, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != objectName || !modal->isVisible()) return;
    t->stop();
    answer(modal);
  });
  timer->start();
  return timer;
}

}  // namespace testkit

// main() of a widget test under TApplication.
#define CONTROLS_QTEST_MAIN(TestClass)              \
  int main(int argc, char** argv) {                 \
    TApplication app(argc, argv);                   \
    TestClass test;                                 \
    return QTest::qExec(&test, argc, argv);         \
  }
