// The main window driven through its file commands: the first dialog, loading,
// saving, the Info box and the settings file.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>

#include "testkit/timefactor.h"
#include "support/gettext.h"
#include "editor/orvanemain.h"
#include "editor/tests/orvanetestkit.h"

namespace {

// Drives the main window through its menu actions and scripted dialogs, and checks its texts and
// the files it reads and writes. Showing the window brings up the first file dialog, so each test
// prepares its folder and queues its answers before that; Start then shows the window and waits
// until the answers are used up. Later actions get a script of their own, some with a replaced
// file dialog. Destroying the window writes the settings file, which is why tests reset it before
// they read the last file name back.
const mbr::EntryBytes kNtfs = Entry({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x00, 0x50, 0xC3, 0x00});
// 5000 × 16065 sectors leave ample room for kNtfs, which ends at sector 12800062. A table with
// this entry alone is saved without a question, and the scripts of the file error tests rely on
// that.
const mbr::DiskGeometry kGeometry{5000, 255, 63, 512};

QString Cell(QTableWidget* t, int r, int c) { return t->item(r, c)->text(); }

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString Path(const QString& name) const { return dir_->filePath(name); }

  // A window on the scratch folder whose first dialog is answered by the script.
  std::unique_ptr<THauptForm> Start(ModalScript& script) {
    auto w = std::make_unique<THauptForm>(dir_->path().toStdString());
    w->show();
    // The first dialog is answered while events are processed here. A timeout only warns, so the
    // tests themselves check script.Done() or wait for the loaded entry.
    if (!QTest::qWaitFor([&] { return script.Done(); }, testkit::ScaledMs(5000))) qWarning("modal script not finished");
    return w;
  }

  // The settings file is named after the running program, here the test itself, and lies in the
  // folder given to the window. captionAtCreationAndQuit checks this against SettingsFile().
  QString IniPath() const { return Path(QFileInfo(QCoreApplication::applicationFilePath()).baseName() + ".ini"); }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }
  void cleanup() { dir_.reset(); }

  void captionAtCreationAndQuit() {
    THauptForm w(dir_->path().toStdString());
    QCOMPARE(w.windowTitle(), QString("Orvane (Vers. 2.0.0)"));
    QCOMPARE(w.CurrentPartitionNumber(), 0);
    QCOMPARE(QString::fromStdString(w.SettingsFile()), IniPath());
    // An empty name from the runner counts as cancelling. It has to be set before show(), which
    // starts the first dialog.
    w.SetFileDialogRunner([](QFileDialog&) { return QString(); });
    ModalScript script;
    script.Then(PressOk());
    w.show();
    QTRY_VERIFY(!w.isVisible());  // cancelled without Default.mbr: the error box, then the end
  }

  void cancellingWithDefaultImageAsksForTheGeometry() {
    QFile::copy(qEnvironmentVariable("MBR_BIN_DIR") + "/Default.mbr", Path("Default.mbr"));
    {
      // The inner block ends the life of this QSettings, which writes the file before the window
      // reads it.
      QSettings ini(IniPath(), QSettings::IniFormat);
      ini.setValue("Config/Filename", Path("earlier/disk0.mbr"));
    }
    // The folder has to exist for the file dialog to start in it; the file disk0.mbr itself is not
    // needed.
    QDir(dir_->path()).mkpath("earlier");
    ModalScript script;
    script.Then(CancelDialog()).Then(EnterGeometry("1000", "128", "32", CloseBy::OkButton));
    auto w = Start(script);
    QVERIFY(script.Done());
    // The open dialog starts in the folder of the last file of the settings.
    QCOMPARE(script.Seen()[0].text, Path("earlier"));
    QCOMPARE(script.Seen()[0].title, QString("Load MBR from file"));
    QCOMPARE(script.Seen()[1].objectName, QString("DiskCharDialog"));
    QCOMPARE(w->findChild<QLineEdit*>("CylField")->text(), QString("1000"));
    QCOMPARE(w->findChild<QLineEdit*>("HeadField")->text(), QString("128"));
    QCOMPARE(w->findChild<QLineEdit*>("SectField")->text(), QString("32"));
    QCOMPARE(w->windowTitle(), QString("Default MBR loaded"));
    // The default image does not count as a last file, so the earlier name survives in the
    // settings checked below.
    QVERIFY(w->LastFile().empty());
    const auto g = w->Image().Geometry();
    QCOMPARE(g.Cylinders, uint16_t{1000});
    QCOMPARE(g.BytesPerSector, uint16_t{512});

    // A save writes the geometry just set, and the default image's empty table.
    ModalScript save;
    save.Then(OpenFile(Path("new.mbr")));
    w->findChild<QAction*>("saveMBR")->trigger();
    const auto bytes = ReadBytes(Path("new.mbr"));
    // Eight header bytes, then the 512-byte sector: its signature 55 AA at 510 and 511 lands at
    // 518 and 519.
    QCOMPARE(bytes.size(), std::size_t{520});
    QCOMPARE(mbr::GetLe16(&bytes[0]), uint16_t{1000});
    QCOMPARE(mbr::GetLe16(&bytes[2]), uint16_t{128});
    QCOMPARE(bytes[518], uint8_t{0x55});
    QCOMPARE(bytes[519], uint8_t{0xAA});

    w.reset();  // the earlier name stays in the settings
    QSettings ini(IniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value("Config/Filename").toString(), Path("earlier/disk0.mbr"));
  }

  void cancellingWithoutDefaultImageEndsTheProgram() {
    ModalScript script;
    script.Then(CancelDialog()).Then(PressOk());
    auto w = Start(script);
    QVERIFY(script.Done());
    QCOMPARE(script.Seen()[1].text, QString("Default MBR not found!"));
    // Without a last file the open dialog starts in the documents folder.
    QCOMPARE(script.Seen()[0].text, Path("Documents"));
    QTRY_VERIFY(!w->isVisible());
  }

  void loadingShowsTheEntries() {
    WriteBytes(Path("disk0.mbr"), ImageBytes(kGeometry, {kNtfs}));
    ModalScript script;
    script.Then(OpenFile(Path("disk0.mbr")));
    auto w = Start(script);
    // The table may be filled only after the script is done, so this waits until entry 1 is
    // current.
    QTRY_COMPARE(w->CurrentPartitionNumber(), 1);
    QCOMPARE(w->windowTitle(), "MBR loaded from: " + Path("disk0.mbr"));
    auto* table = w->findChild<QTableWidget*>("PartitionTable");
    // The end comes from the sector numbers, not from the CHS bytes FE FF FF: 63 + 12800000 - 1 =
    // 12800062, less 796 × 16065 leaves 12322, which is head 195 and, counted from 1, sector 38.
    const QStringList row1 = {"  1", "A", "0", "1", "1", "796", "195", "38", "$07"};
    for (int c = 0; c < 9; ++c) QCOMPARE(Cell(table, 1, c), row1[c]);
    QCOMPARE(Cell(table, 0, 0), QString("Partition"));
    QCOMPARE(Cell(table, 0, 4), QString("Start sector"));
    QCOMPARE(table->currentRow(), 1);
    const QStringList lines = w->findChild<QPlainTextEdit*>("PartHex")->toPlainText().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QString("Partition 1: 80 01 01 00 07 FE FF FF 3F 00 00 00 00 50 C3 00"));
    QCOMPARE(lines[2], "Partition 3:" + QString(" 00").repeated(16));
    QCOMPARE(w->findChild<QLineEdit*>("CylField")->text(), QString("5000"));

    // The Info box begins with the current caption and the program file's date.
    ModalScript info;
    info.Then(PressOk());
    w->findChild<QAction*>("InfoItem")->trigger();
    QVERIFY(info.Done());
    const QString text = info.Seen()[0].text;
    const QString prefix = "MBR loaded from: " + Path("disk0.mbr") + " - ";
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    // Looks for just a digit, since the date depends on when the program file was written.
    QVERIFY2(text.section('\n', 0, 0).mid(prefix.size()).contains(QRegularExpression("\\d")),
             qPrintable(text));  // the program file's date
    QCOMPARE(text.count('\n'), 2);
    QVERIFY(text.section('\n', 2).startsWith("E-Mail: "));

    w->findChild<QAction*>("EndItem")->trigger();
    QTRY_VERIFY(!w->isVisible());
    w.reset();  // the loaded file goes into the settings
    QSettings ini(IniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value("Config/Filename").toString(), Path("disk0.mbr"));
  }

  void shortFileIsRefusedAndNothingChanges() {
    WriteBytes(Path("disk0.mbr"), ImageBytes(kGeometry, {kNtfs}));
    auto shortFile = ImageBytes(mbr::DiskGeometry{77, 16, 63, 512}, {});
    // One byte less than the 520 of a full image. The geometry differs from disk0.mbr, so a header
    // taken over in spite of the error would show 77 cylinders instead of 5000.
    shortFile.resize(519);
    WriteBytes(Path("short.mbr"), shortFile);
    ModalScript script;
    script.Then(OpenFile(Path("disk0.mbr")));
    auto w = Start(script);
    QTRY_COMPARE(w->CurrentPartitionNumber(), 1);
    const QString caption = w->windowTitle();
    const QString hex = w->findChild<QPlainTextEdit*>("PartHex")->toPlainText();
    // Caption, hex view and image bytes are kept apart, since each could change without the
    // others.
    const auto image = w->Image().Bytes();

    ModalScript load;
    load.Then(OpenFile(Path("short.mbr"))).Then(PressOk());
    w->findChild<QAction*>("loadMBR")->trigger();
    QVERIFY(load.Done());
    QCOMPARE(load.Seen()[1].text, "Error reading from:\n" + Path("short.mbr"));
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->findChild<QPlainTextEdit*>("PartHex")->toPlainText(), hex);
    QCOMPARE(w->findChild<QLineEdit*>("CylField")->text(), QString("5000"));
    QVERIFY(w->Image().Bytes() == image);
    QCOMPARE(QString::fromStdString(w->LastFile()), Path("disk0.mbr"));
  }

  void savingRightAfterLoadingKeepsEveryByte() {
    auto bytes = ImageBytes(kGeometry, {kNtfs, Entry({0x01, 0, 1, 0, 0x83})});
    bytes[6] = 0x34;  // bytes per sector are carried, never interpreted
    // 80 bytes more than an image has: loading accepts them, and saving writes only the first 520.
    bytes.resize(600, 0xEE);
    WriteBytes(Path("long.mbr"), bytes);
    // The old file is longer than the new one, so leftovers of it would show in the size.
    WriteBytes(Path("copy.mbr"), std::vector<uint8_t>(1000, 0x11));
    ModalScript script;
    script.Then(OpenFile(Path("long.mbr")));
    auto w = Start(script);
    QTRY_COMPARE(w->CurrentPartitionNumber(), 1);

    // Typed without extension: ".mbr" is added, the old file replaced unasked.
    // The boot flag $01 of entry 2 is an error of the table: saving asks first.
    ModalScript save;
    save.Then(Answer(QMessageBox::Yes)).Then(TypeFileName("copy"));
    w->findChild<QAction*>("saveMBR")->trigger();
    QVERIFY(save.Done());
    QCOMPARE(save.Seen().size(), std::size_t{2});
    QCOMPARE(save.Seen()[1].title, QString("Save MBR to file"));
    QCOMPARE(save.Seen()[1].text, dir_->path());
    const auto saved = ReadBytes(Path("copy.mbr"));
    QCOMPARE(saved.size(), std::size_t{520});
    QVERIFY(std::equal(saved.begin(), saved.end(), bytes.begin()));
    QVERIFY(!QFile::exists(Path("copy")));
    // Caption and last file stay.
    QCOMPARE(QString::fromStdString(w->LastFile()), Path("long.mbr"));
  }

  void fileErrorsNameTheFileAndTheReason() {
    WriteBytes(Path("disk0.mbr"), ImageBytes(kGeometry, {kNtfs}));
    ModalScript script;
    script.Then(OpenFile(Path("disk0.mbr")));
    auto w = Start(script);
    QTRY_COMPARE(w->CurrentPartitionNumber(), 1);
    const auto image = w->Image().Bytes();

    // The dialog would not let a missing file through; the seam does.
    QString chosen = Path("gone.mbr");
    // The lambda holds chosen by reference, so the same runner delivers the second path after the
    // assignment below.
    w->SetFileDialogRunner([&](QFileDialog&) { return chosen; });
    ModalScript errors;
    // One script serves both commands: the first Ok closes the load error, the second the save
    // error.
    errors.Then(PressOk()).Then(PressOk());
    w->findChild<QAction*>("loadMBR")->trigger();
    chosen = Path("no/such/folder/x.mbr");
    w->findChild<QAction*>("saveMBR")->trigger();
    QVERIFY(errors.Done());
    QCOMPARE(errors.Seen()[0].text, "Cannot open file \"" + Path("gone.mbr") + "\". No such file or directory");
    QCOMPARE(errors.Seen()[1].text,
             "Cannot create file \"" + Path("no/such/folder/x.mbr") + "\". No such file or directory");
    QVERIFY(w->Image().Bytes() == image);
    QCOMPARE(QString::fromStdString(w->LastFile()), Path("disk0.mbr"));
  }

  void shortWriteLeavesTheOldFile() {
    WriteBytes(Path("disk0.mbr"), ImageBytes(kGeometry, {kNtfs}));
    const std::vector<uint8_t> old(300, 0x42);
    WriteBytes(Path("old.mbr"), old);
    ModalScript script;
    script.Then(OpenFile(Path("disk0.mbr")));
    auto w = Start(script);
    QTRY_COMPARE(w->CurrentPartitionNumber(), 1);

    // A file size limit of 100 bytes makes the 520-byte write come up short.
    w->SetFileDialogRunner([&](QFileDialog&) { return Path("old.mbr"); });
    ModalScript errors;
    errors.Then(PressOk());
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // window can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    w->findChild<QAction*>("saveMBR")->trigger();
    // Restored before any check, since a failing QVERIFY leaves the function at once and the limit
    // would then hit the following tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(errors.Done());
    QVERIFY2(errors.Seen()[0].text.startsWith("Cannot create file \"" + Path("old.mbr") + "\". "),
             qPrintable(errors.Seen()[0].text));
    QVERIFY(ReadBytes(Path("old.mbr")) == old);
    // The two are disk0.mbr and old.mbr. They are counted while the window lives, because its end
    // writes the settings file into this folder.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 2);  // no temporary file left
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_window_test.moc"
