/*
 * Builds MBR images and entries for the widget tests, answers orvane's dialogs and runs outside
 * programs on a disk image. Placed and Entry make the entries that ImageBytes sets into a sector,
 * and WriteBytes can put the result on disk for OpenWindowOn or RunOnDisk. The dialog steps are
 * functions that a ModalScript runs with the dialog's widget. PrepareTestEnvironment changes the
 * environment of the whole process, which programs started later by RunOnDisk inherit.
 */
#include "editor/tests/orvanetestkit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include "editor/orvanemain.h"
#include "support/gettext.h"
#include "testkit/timefactor.h"

std::vector<uint8_t> ImageBytes(const mbr::DiskGeometry& g, const std::vector<mbr::EntryBytes>& entries) {
  std::array<uint8_t, mbr::kSectorSize> sector{};
  // The pattern also covers bytes 440 to 443, so the sector built here carries the nonzero disk
  // signature 0x2019120B (byte 440 is 3083 mod 256 = 0x0B).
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
  // A file that cannot be opened reads as empty, so a caller cannot tell it from an empty one.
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

mbr::EntryBytes Placed(uint8_t type, uint32_t first, uint32_t count, bool active) {
  constexpr uint32_t kCylinder = 255 * 63;
  mbr::PartitionRow row;
  row.Active = active;
  row.PartType = type;
  // The last sector is inclusive, so count must be at least 1. With first = 2048 the start is
  // cylinder 0, head 32 (2048 / 63 % 255) and sector 33 (2048 % 63 + 1, as sectors count from 1).
  const uint32_t last = first + count - 1;
  row.StartCyl = static_cast<int32_t>(first / kCylinder);
  row.StartHead = static_cast<int32_t>(first / 63 % 255);
  row.StartSector = static_cast<int32_t>(first % 63 + 1);
  row.EndCyl = static_cast<int32_t>(last / kCylinder);
  row.EndHead = static_cast<int32_t>(last / 63 % 255);
  row.EndSector = static_cast<int32_t>(last % 63 + 1);
  return mbr::EncodeRow(row, first, count);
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
        // The key goes to the widget that has the focus, as a typed one would; the dialog itself
        // takes it when nothing has.
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
        break;
      case CloseBy::CloseBox:
        w->close();
        break;
    }
  };
}

bool OpenWindowOn(std::unique_ptr<THauptForm>& w, const QString& folder, const QString& image) {
  ModalScript script;
  // The answer must be in place before the window is built, because the file dialog is modal and
  // would otherwise wait for a user.
  script.Then(OpenFile(image));
  w = std::make_unique<THauptForm>(folder.toStdString());
  w->show();
  return QTest::qWaitFor([&] { return w->CurrentPartitionNumber() == 1; }, testkit::ScaledMs(5000));
}

std::optional<QString> RunOnDisk(const QString& folder, const QString& program, const QStringList& args,
                                 const QString& disk, const QByteArray& input) {
  QProcess p;
  p.setWorkingDirectory(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("BIOS_DISKS", disk);
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.write(input);
  // Closing the channel gives the program its end of input; one that reads to the end would
  // otherwise wait until the 30 seconds run out.
  p.closeWriteChannel();
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    qWarning("%s failed: %s %s", qPrintable(program), p.readAllStandardOutput().constData(),
             p.readAllStandardError().constData());
    return std::nullopt;
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

void PrepareTestEnvironment(const QString& scratch) {
  QDir(scratch).mkpath("config");
  QDir(scratch).mkpath("Documents");  // the documents folder of a home without user-dirs.dirs
  qputenv("XDG_CONFIG_HOME", (scratch + "/config").toUtf8());
  qputenv("HOME", scratch.toUtf8());
  UseLanguage("en");
}
