// Helpers of orvane's widget tests: image files in a scratch folder, and a script
// of answers for the modal dialogs that the window opens, run from a timer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "mbrimage.h"

// Bytes of an image with the given geometry and entries (1 to 4), signature set.
std::vector<uint8_t> ImageBytes(const mbr::DiskGeometry& g, const std::vector<mbr::EntryBytes>& entries);
void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const QString& path);
mbr::EntryBytes Entry(std::initializer_list<int> bytes);

// What a modal dialog showed when the script answered it.
struct ModalSeen {
  QString className;
  QString objectName;
  QString title;
  QString text;  // a message box's text, a file dialog's start folder
};

// Answers modal dialogs in order, each with the next step. Lives for one test.
class ModalScript : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;

  ModalScript();
  ModalScript& Then(Step step);
  bool Done() const { return steps_.empty(); }
  const std::vector<ModalSeen>& Seen() const { return seen_; }

 private:
  void Poll();
  QTimer timer_;
  std::deque<Step> steps_;
  std::vector<ModalSeen> seen_;
  QPointer<QWidget> last_;
  QPointer<QWidget> candidate_;
  Step retry_;
  int pollsSinceStep_ = 0;
};

// Steps.
ModalScript::Step OpenFile(const QString& path);          // file dialog: choose this file
ModalScript::Step TypeFileName(const QString& typed);     // file dialog: type a name in its folder
ModalScript::Step CancelDialog();                         // any dialog: reject
ModalScript::Step PressOk();                              // message box: its OK button
ModalScript::Step EnterNumber(const QString& text);       // number input dialog: type and OK
// disk-characteristics dialog: type the three texts (empty keeps a field), then close
enum class CloseBy { OkButton, EnterKey, CloseBox };
ModalScript::Step EnterGeometry(const QString& c, const QString& h, const QString& s, CloseBy how);

// Points XDG folders and the language at a scratch place, English texts.
void PrepareTestEnvironment(const QString& scratch);
