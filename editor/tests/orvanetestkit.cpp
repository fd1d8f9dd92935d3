#include "orvanetestkit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "gettext.h"

std::vector<uint8_t> ImageBytes(const mbr::DiskGeometry& g, const std::vector<mbr::EntryBytes>& entries) {
  std::array<uint8_t, mbr::kSectorSize> sector{};
  for (std::size_t i = 0; i < 446; ++i) sector[i] = static_cast<uint8_t>(i * 7 + 3);  // stands for boot code
  sector[510] = 0x55;
  sector[511] = 0xAA;
  mbr::MbrImage image = mbr::MbrImage::FromParts(g, sector);
  for (std::size_t i = 0; i < entries.size(); ++i) image.SetEntry(static_cast<int>(i) + 1, entries[i]);
  return {image.Bytes().begin(), image.Bytes().end()};
}

void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray a = f.readAll();
  return {a.begin(), a.end()};
}

mbr::EntryBytes Entry(std::initializer_list<int> bytes) {
  mbr::EntryBytes e{};
  std::size_t i = 0;
  for (int b : bytes) e[i++] = static_cast<uint8_t>(b);
  return e;
}

ModalScript::ModalScript() {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &ModalScript::Poll);
  timer_.start();
}

ModalScript& ModalScript::Then(Step step) {
  steps_.push_back(std::move(step));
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
  retry_ = std::move(steps_.front());
  steps_.pop_front();
  pollsSinceStep_ = 0;
  retry_(w);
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

ModalScript::Step EnterNumber(const QString& text) {
  return [text](QWidget* w) {
    auto* field = w->findChild<QLineEdit*>("NumFeld");
    auto* ok = w->findChild<QAbstractButton*>("OKBtn");
    if (field == nullptr || ok == nullptr) return;
    field->setText(text);
    ok->click();
  };
}

ModalScript::Step EnterGeometry(const QString& c, const QString& h, const QString& s, CloseBy how) {
  return [=](QWidget* w) {
    const std::pair<const char*, QString> fields[] = {{"CylEdit", c}, {"HeadEdit", h}, {"SectEdit", s}};
    for (const auto& [name, text] : fields) {
      if (auto* e = w->findChild<QLineEdit*>(name); e != nullptr && !text.isEmpty()) e->setText(text);
    }
    switch (how) {
      case CloseBy::OkButton:
        if (auto* ok = w->findChild<QAbstractButton*>("OKBtn")) ok->click();
        break;
      case CloseBy::EnterKey:
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
        break;
      case CloseBy::CloseBox:
        w->close();
        break;
    }
  };
}

void PrepareTestEnvironment(const QString& scratch) {
  QDir(scratch).mkpath("config");
  QDir(scratch).mkpath("Documents");  // the documents folder of a home without user-dirs.dirs
  qputenv("XDG_CONFIG_HOME", (scratch + "/config").toUtf8());
  qputenv("HOME", scratch.toUtf8());
  UseLanguage("en");
}
