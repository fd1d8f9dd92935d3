// orvane's application object: an exception that escapes an event handler is
// shown with its message in an error box (the library's "Error" title) and the
// program goes on, instead of ending.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
