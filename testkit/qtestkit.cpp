#include "testkit/qtestkit.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace testkit {

ModalScript::ModalScript() {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &ModalScript::Poll);
  timer_.start();
}

ModalScript& ModalScript::Then(Step step) { return Then(QString(), std::move(step)); }

ModalScript& ModalScript::Then(const QString& objectName, Step step) {
  steps_.push_back(Pending{objectName, std::move(step)});
  return *this;
}

void ModalScript::Poll() {
  QWidget* w = QApplication::activeModalWidget();
  if (w == nullptr || !w->isVisible()) return;
  if (w == last_.data()) {
    // A dialog answered while it was still being shown, before its exec() loop
    // ran, stays open: answer it again.
    if (retry_ && ++pollsSinceStep_ > 20) {
      pollsSinceStep_ = 0;
      retry_(w);
    }
    return;
  }
  if (steps_.empty()) return;
  if (!steps_.front().objectName.isEmpty() && w->objectName() != steps_.front().objectName) return;
  // Act on the second sighting, once the dialog's own event loop runs.
  if (w != candidate_.data()) {
    candidate_ = w;
    return;
  }
  last_ = w;
  ModalSeen seen{w->metaObject()->className(), w->objectName(), w->windowTitle(), QString()};
  if (auto* box = qobject_cast<QMessageBox*>(w)) seen.text = box->text();
  if (auto* fd = qobject_cast<QFileDialog*>(w)) seen.text = fd->directory().absolutePath();
  seen_.push_back(seen);
  retry_ = std::move(steps_.front().step);
  steps_.pop_front();
  pollsSinceStep_ = 0;
  retry_(w);
}

std::unique_ptr<ModalScript> WhenModal(const QString& objectName, ModalScript::Step answer) {
  auto script = std::make_unique<ModalScript>();
  script->Then(objectName, std::move(answer));
  return script;
}

// The file name goes into the dialog's name field as a user types it; selectFile()
// leaves that field alone while it has the focus.
ModalScript::Step OpenFile(const QString& path) {
  return [path](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    auto* edit = fd == nullptr ? nullptr : fd->findChild<QLineEdit*>("fileNameEdit");
    if (edit == nullptr) return;
    fd->setDirectory(QFileInfo(path).absolutePath());
    edit->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(fd)->accept();  // public in QDialog; the dialog does its own checks
  };
}

ModalScript::Step TypeFileName(const QString& typed) {
  return [typed](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    auto* edit = fd == nullptr ? nullptr : fd->findChild<QLineEdit*>("fileNameEdit");
    if (edit == nullptr) return;
    edit->setText(typed);
    static_cast<QDialog*>(fd)->accept();
  };
}

ModalScript::Step CancelDialog() {
  return [](QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  };
}

ModalScript::Step PressOk() {
  return [](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
        return;
      }
    }
    if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
  };
}

ModalScript::Step Answer(QMessageBox::StandardButton button) {
  return [button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (QAbstractButton* b = box == nullptr ? nullptr : box->button(button)) b->click();
  };
}

}  // namespace testkit
