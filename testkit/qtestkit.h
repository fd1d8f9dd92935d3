// The test kit of the widget tests: the program's own application object
// (which shows exceptions escaping an event in an error box) and one way to
// answer modal dialogs, a script of steps run from a timer.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "support/application.h"

namespace testkit {

// What a modal dialog showed when the script answered it.
struct ModalSeen {
  QString className;
  QString objectName;
  QString title;
  QString text;  // a message box's text, a file dialog's start folder
};

// Answers modal dialogs in order, each with the next step; a step given an
// object name waits for a modal widget of that name. Lives for one test (or
// one call that opens dialogs), so that an answer never outlives what it
// writes to.
class ModalScript : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;

  ModalScript();
  ModalScript& Then(Step step);
  ModalScript& Then(const QString& objectName, Step step);
  bool Done() const { return steps_.empty(); }
  const std::vector<ModalSeen>& Seen() const { return seen_; }

 private:
  struct Pending {
    QString objectName;  // empty: any modal widget
    Step step;
  };
  void Poll();
  QTimer timer_;
  std::deque<Pending> steps_;
  std::vector<ModalSeen> seen_;
  QPointer<QWidget> last_;
  QPointer<QWidget> candidate_;
  Step retry_;
  int pollsSinceStep_ = 0;
};

// A script of one step: calls answer with the first modal widget named
// objectName that opens; the answer closes it (or opens the next one).
[[nodiscard]] std::unique_ptr<ModalScript> WhenModal(const QString& objectName, ModalScript::Step answer);

// Steps.
ModalScript::Step OpenFile(const QString& path);       // file dialog: choose this file
ModalScript::Step TypeFileName(const QString& typed);  // file dialog: type a name in its folder
ModalScript::Step CancelDialog();                      // any dialog: reject
ModalScript::Step PressOk();                           // message box: its OK button
ModalScript::Step Answer(QMessageBox::StandardButton button);  // question box: this button

}  // namespace testkit

// main() of a widget test under TApplication.
#define TESTKIT_QTEST_MAIN(TestClass)       \
  int main(int argc, char** argv) {         \
    TApplication app(argc, argv);           \
    TestClass test;                         \
    return QTest::qExec(&test, argc, argv); \
  }
