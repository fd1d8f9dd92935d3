// The main window as a desktop editor: the file of the command line, a dropped
// file, the question before unsaved updates are lost, undo and redo, commands
// that need an image, the keyboard, copying message texts, and a count that
// the geometry shortens.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "testkit/timefactor.h"
#include "support/gettext.h"
#include "controls/numberedit.h"
#include "editor/orvanemain.h"
#include "editor/tests/orvanetestkit.h"

namespace {

// Active, type $07, first sector 63 (3F 00 00 00) and 0x00C35000 = 12,800,000 sectors. The end
// bytes FE FF FF read as head 254, sector 63, cylinder 1023, the highest cylinder that CHS bytes
// can hold, so the true end comes from the LBA fields alone.
const mbr::EntryBytes kNtfs = Entry({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x00, 0x50, 0xC3, 0x00});
// Cylinder 800, heads 0 to 15, after entry 1: a table without findings, so that
// saving asks nothing about errors.
const mbr::EntryBytes kLinux = Entry({0x00, 0x00, 0xC1, 0x20, 0x83, 0x0F, 0xFF, 0x20, 0x20, 0x1B, 0xC4, 0x00, 0xF0, 0x03, 0, 0});
// 5000 * 255 * 63 = 80,325,000 sectors. Several checks rest on these numbers: the "5000" copied
// from the cylinder field, and the cut to cylinder 4999.
const mbr::DiskGeometry kGeometry{5000, 255, 63, 512};

// A message box: the given button.
ModalScript::Step Press(QMessageBox::StandardButton which) {
  // A widget that is no message box, or a box without that button, is left open, so the mistake
  // shows up in the test's own checks and not as a crash here.
  return [which](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      if (QAbstractButton* b = box->button(which)) b->click();
    }
  };
}

}  // namespace

// Qt Test runs the private slots as test functions, with init() before and cleanup() after each
// one. Tests start a window through Start() or Loaded() and answer its modal dialogs with a
// ModalScript. The script has to exist before the action that opens the dialog, because that call
// returns only after the dialog has closed.
class DesktopTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString Path(const QString& name) const { return dir_->filePath(name); }

  // Shows the window and runs the event loop until the script has answered the dialogs of the
  // start. A timeout only warns, so a test that depends on the answers checks script.Done()
  // itself.
  std::unique_ptr<THauptForm> Start(ModalScript& script, const QString& startFile = QString()) {
    auto w = std::make_unique<THauptForm>(dir_->path().toStdString());
    if (!startFile.isEmpty()) w->SetStartFile(startFile.toStdString());
    w->show();
    if (!QTest::qWaitFor([&] { return script.Done(); }, testkit::ScaledMs(5000))) qWarning("modal script not finished");
    return w;
  }
  // A window on disk0.mbr, chosen in the first dialog.
  std::unique_ptr<THauptForm> Loaded() {
    WriteBytes(Path("disk0.mbr"), ImageBytes(kGeometry, {kNtfs, kLinux}));
    ModalScript script;
    script.Then(OpenFile(Path("disk0.mbr")));
    auto w = Start(script);
    // Loading is finished when entry 1 is the current one. UpdateEntry1() relies on this, since it
    // edits whatever row the panel shows.
    if (!QTest::qWaitFor([&] { return w->CurrentPartitionNumber() == 1; }, testkit::ScaledMs(5000))) qWarning("not loaded");
    w->activateWindow();
    // Qt gives keyboard focus only within an active window. Without this wait the tests that use
    // setFocus(), hasFocus() or QApplication::focusWidget() would fail by chance.
    if (!QTest::qWaitForWindowActive(w.get(), testkit::ScaledMs(5000))) qWarning("window not active");
    return w;
  }
  // The name is the object name of the action; findChild() returns null for one that does not
  // exist.
  static QAction* Action(THauptForm& w, const char* name) { return w.findChild<QAction*>(name); }
  // Entry 1 becomes type $83 through the panel.
  static void UpdateEntry1(THauptForm& w, const char* type = "$83 - Linux ext2") {
    w.findChild<QComboBox*>("TypeCB")->setEditText(type);
    w.findChild<QPushButton*>("UpdateBtn")->click();
  }

 private slots:
  // A new folder for each test function and each data row, so files, settings and results of one
  // test cannot reach the next. Default.mbr has to be there before a window starts, as it is the
  // image used when no other is loaded.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
    QFile::copy(qEnvironmentVariable("MBR_BIN_DIR") + "/Default.mbr", Path("Default.mbr"));
  }
  // Runs after the test function has returned, also after a failed check, when its local window is
  // already destroyed. The folder goes with its files.
  void cleanup() { dir_.reset(); }

  void commandLineFileIsLoadedInsteadOfAsking() {
    WriteBytes(Path("disk1.mbr"), ImageBytes(kGeometry, {kNtfs}));
    ModalScript none;
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir_->path());  // a relative name is taken from the working folder
    auto w = Start(none, "disk1.mbr");
    // The former folder is back before the wait for the loaded entry. A name resolved only later
    // would be looked up in the wrong folder, and the full path in the title would not match.
    QDir::setCurrent(before);
    QTRY_COMPARE(w->CurrentPartitionNumber(), 1);
    // No dialog at all: neither the file question nor an error message.
    QVERIFY(none.Seen().empty());
    QCOMPARE(w->windowTitle(), "MBR loaded from: " + Path("disk1.mbr"));
    QCOMPARE(QString::fromStdString(w->LastFile()), Path("disk1.mbr"));
    QCOMPARE(w->RecentFiles().size(), std::size_t{1});
  }

  // %1 stands for the full path, filled in by the test. gone.mbr is not created by any step, which
  // makes it the case of the file that cannot be opened.
  void badCommandLineFileFallsBackToTheDefaultImage_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("short") << "short.mbr" << "Error reading from:\n%1";
    QTest::newRow("missing") << "gone.mbr" << "Cannot open file \"%1\". No such file or directory";
  }
  void badCommandLineFileFallsBackToTheDefaultImage() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    // 519 bytes is one less than the 8 bytes before the sector plus the 512 bytes of the sector
    // itself.
    WriteBytes(Path("short.mbr"), std::vector<uint8_t>(519, 0x11));
    ModalScript script;
    script.Then(PressOk()).Then(EnterGeometry("1000", "64", "32", CloseBy::OkButton));
    auto w = Start(script, Path(file));
    // Has to hold before Seen()[0] and Seen()[1] are read, since an unfinished script may have
    // recorded fewer dialogs.
    QVERIFY(script.Done());
    QCOMPARE(script.Seen()[0].text, message.arg(Path(file)));
    QCOMPARE(script.Seen()[1].objectName, QString("DiskCharDialog"));
    QCOMPARE(w->windowTitle(), QString("Default MBR loaded"));
    QCOMPARE(w->Image().Geometry().Heads, uint16_t{64});
    QVERIFY(w->RecentFiles().empty());
  }

  void droppedFileIsLoaded() {
    auto w = Loaded();
    // 77 cylinders instead of 5000, so the geometry check below proves that the image was replaced
    // and not just the title.
    WriteBytes(Path("dropped.mbr"), ImageBytes({77, 16, 63, 512}, {kLinux}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path("dropped.mbr"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &drop);
    QTRY_COMPARE(w->windowTitle(), "MBR loaded from: " + Path("dropped.mbr"));
    QCOMPARE(w->Image().Geometry().Cylinders, uint16_t{77});
    // Two files, or something that is no local file, are not taken.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(Path("a.mbr")), QUrl::fromLocalFile(Path("b.mbr"))});
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so that isAccepted() afterwards is the window's answer and not a value
    // the event began with.
    refused.setAccepted(false);
    QApplication::sendEvent(w.get(), &refused);
    QVERIFY(!refused.isAccepted());
  }

  void quittingWithUnsavedUpdatesAsks() {
    auto w = Loaded();
    const QString caption = w->windowTitle();
    UpdateEntry1(*w);
    QVERIFY(w->Modified());
    QCOMPARE(w->windowTitle(), "*" + caption);

    // Cancel keeps the window.
    ModalScript cancel;
    cancel.Then(Press(QMessageBox::Cancel));
    Action(*w, "EndItem")->trigger();
    QVERIFY(cancel.Done());
    QCOMPARE(cancel.Seen()[0].text, QString("The partition table has changes that are not saved. Save them?"));
    QVERIFY(w->isVisible());

    // Save, then cancelling the save dialog, keeps it as well.
    ModalScript saveCancelled;
    // Two modal dialogs in a row: the question, then the save dialog it leads to. Cancelling the
    // second must also stop the closing, or the update would be lost.
    saveCancelled.Then(Press(QMessageBox::Save)).Then(CancelDialog());
    w->close();
    QVERIFY(saveCancelled.Done());
    QVERIFY(w->isVisible());

    // Save writes the image and quits; the mark is gone.
    ModalScript save;
    save.Then(Press(QMessageBox::Save)).Then(TypeFileName("saved"));
    Action(*w, "EndItem")->trigger();
    QVERIFY(save.Done());
    QTRY_VERIFY(!w->isVisible());
    // Type byte of entry 1 in the file: 8 bytes before the sector, the table at 446 within it, the
    // type at 4 within the entry, together offset 458.
    QCOMPARE(ReadBytes(Path("saved.mbr"))[8 + 446 + 4], uint8_t{0x83});
    // The star is gone, but the title still names the file that was loaded, not saved.mbr.
    QCOMPARE(w->windowTitle(), caption);
  }

  void discardQuitsAndLoadingAsksToo() {
    auto w = Loaded();
    UpdateEntry1(*w);
    // Another image would throw the update away: asked first; Cancel keeps it.
    ModalScript load;
    load.Then(Press(QMessageBox::Cancel));
    Action(*w, "loadMBR")->trigger();
    QVERIFY(load.Done());
    // One dialog only: after Cancel no file dialog may follow the question.
    QCOMPARE(load.Seen().size(), std::size_t{1});
    QCOMPARE(w->Row(1).Raw[4], uint8_t{0x83});

    ModalScript discard;
    discard.Then(Press(QMessageBox::Discard));
    w->close();
    QVERIFY(discard.Done());
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(ReadBytes(Path("disk0.mbr"))[8 + 446 + 4], uint8_t{0x07});  // nothing written
  }

  void undoAndRedoRestoreTheExactBytes() {
    auto w = Loaded();
    const auto loaded = w->Image().Bytes();
    // Copies, because the rows change under the edits below.
    const mbr::EntryBytes first = w->Row(1).Raw, second = w->Row(2).Raw;
    const QString caption = w->windowTitle();
    UpdateEntry1(*w);
    const mbr::EntryBytes updated = w->Row(1).Raw;
    auto* table = w->findChild<QTableWidget*>("PartitionTable");
    // Model row 2 is entry 2. The click makes it the current row, so the next update goes there
    // and becomes a second undo step.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 3)).center());
    w->findChild<QLineEdit*>("EndHeadEdit")->setText("9");
    w->findChild<QPushButton*>("UpdateBtn")->click();
    QVERIFY(w->Row(2).Raw != second);
    // A new edit leaves nothing to redo.
    QVERIFY(!Action(*w, "RedoItem")->isEnabled());

    // Ctrl+Z twice: both entries as loaded, the mark gone.
    table->setFocus();
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(w->Row(2).Raw == second);
    QVERIFY(w->Row(1).Raw == updated);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(w->Row(1).Raw == first);
    QVERIFY(!w->Modified());
    QCOMPARE(w->windowTitle(), caption);
    QVERIFY(!Action(*w, "UndoItem")->isEnabled());
    // 15 is the end head of entry 2 (byte 0F), in place of the 9 typed above. Entry 1 ends at head
    // 254, so the panel has also stayed on entry 2 although the last step changed entry 1.
    QCOMPARE(w->findChild<QLineEdit*>("EndHeadEdit")->text(), QString("15"));  // the panel follows
    // Ctrl+Shift+Z steps forward again.
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w->Row(1).Raw == updated);
    QVERIFY(w->Modified());
    // In a field of the panel Ctrl+Z undoes the typing first, then the table.
    auto* field = w->findChild<QLineEdit*>("EndHeadEdit");
    field->setFocus();
    QTest::keyClicks(field, "7");
    const QString typed = field->text();
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(field->text() != typed);
    QVERIFY(w->Row(1).Raw == updated);
    // The field has no typing left to undo, so the same key now reaches the table.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(w->Row(1).Raw == first);
    Action(*w, "RedoItem")->trigger();
    // Saving after undoing everything writes the image as loaded.
    Action(*w, "UndoItem")->trigger();
    ModalScript save;
    save.Then(TypeFileName("back"));
    Action(*w, "saveMBR")->trigger();
    QVERIFY(save.Done());
    const auto saved = ReadBytes(Path("back.mbr"));
    // With both end iterators std::equal compares the lengths too, so a file with extra bytes
    // fails.
    QVERIFY(std::equal(saved.begin(), saved.end(), loaded.begin(), loaded.end()));
  }

  void undoTakesBackTheGeometryOfTheDialog() {
    ModalScript script;
    script.Then(CancelDialog()).Then(EnterGeometry("3000", "128", "32", CloseBy::OkButton));
    auto w = Start(script);
    QVERIFY(script.Done());
    QVERIFY(!w->Modified());  // the image starts as the dialog left it
    // Read from the file and not written here as numbers, so the test holds for whatever geometry
    // Default.mbr has.
    const auto defaultGeometry = mbr::MbrImage::FromFileBytes(ReadBytes(Path("Default.mbr")))->Geometry();
    Action(*w, "UndoItem")->trigger();
    QCOMPARE(w->Image().Geometry(), defaultGeometry);
    QCOMPARE(w->findChild<QLineEdit*>("CylField")->text(), QString::number(defaultGeometry.Cylinders));
    // The clean state is the one after the dialog. Undoing past it counts as a change, just as an
    // edit does.
    QVERIFY(w->Modified());
    QCOMPARE(w->windowTitle(), QString("*Default MBR loaded"));
    Action(*w, "RedoItem")->trigger();
    // The dialog is given three numbers; the bytes per sector stay those of the default image.
    QCOMPARE(w->Image().Geometry(), (mbr::DiskGeometry{3000, 128, 32, defaultGeometry.BytesPerSector}));
    QCOMPARE(w->findChild<QLineEdit*>("HeadField")->text(), QString("128"));
  }

  void nothingThatWasNotLoadedCanBeSaved() {
    WriteBytes(Path("short.mbr"), std::vector<uint8_t>(100, 0));
    WriteBytes(Path("disk0.mbr"), ImageBytes(kGeometry, {kNtfs}));
    ModalScript script;
    script.Then(OpenFile(Path("short.mbr"))).Then(PressOk());
    auto w = Start(script);
    QVERIFY(script.Done());
    for (const char* name : {"saveMBR", "ExportScript", "ImportScript"}) QVERIFY2(!Action(*w, name)->isEnabled(), name);
    // Neither the menu nor its key gets a save dialog.
    const QStringList files = QDir(dir_->path()).entryList(QDir::Files);
    {
      // The block ends this script before the next one begins, so its unused step cannot cancel
      // the open dialog that the load below needs.
      ModalScript nothing;  // would cancel a dialog if one opened
      nothing.Then(CancelDialog());
      QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
      // Called directly, past the disabled action: the handler itself has to refuse as well.
      w->saveMBRClick();
      // Time for a dialog that opens with a delay, which would otherwise be overlooked.
      QTest::qWait(300);
      QVERIFY(nothing.Seen().empty());
    }
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), files);

    ModalScript load;
    load.Then(OpenFile(Path("disk0.mbr")));
    Action(*w, "loadMBR")->trigger();
    QVERIFY(load.Done());
    for (const char* name : {"saveMBR", "ExportScript", "ImportScript"}) QVERIFY2(Action(*w, name)->isEnabled(), name);
  }

  void tabReachesTheDotsButtonsAndReadOnlyFieldsCopy() {
    auto w = Loaded();
    w->findChild<QComboBox*>("TypeCB")->setFocus();
    const QStringList chain = {"StartSect", "StartSectorBtn", "SectCount", "SectorCountBtn", "UpdateBtn"};
    for (const QString& name : chain) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), name);
      if (name == "StartSect") {
        // A read-only field takes the focus with its text selected; Ctrl+C copies it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        // Entry 1 starts at sector 63, which is 3F in hexadecimal.
        QCOMPARE(QApplication::clipboard()->text(), QString("$0000003F"));
      }
    }
    // The geometry can be reached and copied too.
    auto* cyl = w->findChild<QLineEdit*>("CylField");
    cyl->setFocus();
    QVERIFY(cyl->hasFocus());
    cyl->selectAll();
    QTest::keyClick(cyl, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("5000"));
    // Space on a "..." button opens its dialog.
    w->findChild<QToolButton*>("SectorCountBtn")->setFocus();
    ModalScript dialog;
    dialog.Then(EnterNumber("2048"));
    QTest::keyClick(w->findChild<QToolButton*>("SectorCountBtn"), Qt::Key_Space);
    QVERIFY(dialog.Done());
    QCOMPARE(dialog.Seen()[0].objectName, QString("InputNumberDialog"));
    // 2048 is 0x800, shown with $ and eight digits.
    QCOMPARE(w->findChild<QLineEdit*>("SectCount")->text(), QString("$00000800"));
  }

  void messageTextsCanBeSelectedAndCopied() {
    auto w = Loaded();
    // Text left by an earlier test must not satisfy the comparison below.
    QApplication::clipboard()->clear();
    Qt::TextInteractionFlags flags;
    ModalScript info;
    // Runs while the message box is open, inside trigger(). The label can be examined only then,
    // and the click on OK is what lets trigger() return; flags carries the result out.
    info.Then([&](QWidget* box) {
      flags = box->findChild<QLabel*>("qt_msgbox_label")->textInteractionFlags();
      QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
      qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    Action(*w, "InfoItem")->trigger();
    QVERIFY(info.Done());
    QVERIFY(flags.testFlag(Qt::TextSelectableByMouse) && flags.testFlag(Qt::TextSelectableByKeyboard));
    QCOMPARE(QApplication::clipboard()->text(), info.Seen()[0].text);
    QVERIFY(QApplication::clipboard()->text().startsWith("MBR loaded from: "));
  }

  void newCommandsInGerman() {
    UseLanguage("de");
    THauptForm w(dir_->path().toStdString());
    // Back to English before the first check, since a failing check leaves the function at once
    // and would leave German on for the following tests. The window keeps the texts it got in its
    // constructor.
    UseLanguage("en");
    QCOMPARE(w.findChild<QMenu*>("EditMenu")->title(), QString("&Bearbeiten"));
    QCOMPARE(Action(w, "UndoItem")->text(), QString("&Rückgängig"));
    QCOMPARE(Action(w, "RedoItem")->text(), QString("&Wiederherstellen"));
    QCOMPARE(w.findChild<QMenu*>("RecentMenu")->title(), QString("&zuletzt geladen"));
    QCOMPARE(Action(w, "ExportScript")->text(), QString("sfdisk-Skript &exportieren…"));
    QCOMPARE(Action(w, "ImportScript")->text(), QString("sfdisk-Skript &importieren…"));
  }

  void aShortenedCountIsExplained() {
    auto w = Loaded();
    auto* table = w->findChild<QTableWidget*>("PartitionTable");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 3)).center());
    // 63 and 90,000,000 sectors end at cylinder 5602 of a disk of 5000.
    ModalScript dialogs;
    // One number for each click below: first the start sector, then the count.
    dialogs.Then(EnterNumber("63")).Then(EnterNumber("90000000"));
    w->findChild<QToolButton*>("StartSectorBtn")->click();
    w->findChild<QToolButton*>("SectorCountBtn")->click();
    QVERIFY(dialogs.Done());
    auto* note = w->findChild<QLabel*>("CountNote");
    QVERIFY(note != nullptr && note->isVisible());
    // The last sector 90,000,062 is 5602/62/27; the end is cut to 4999/62/27.
    const int64_t taken = ((4999LL * 255 + 62 - 1) * 63) + (27 - 1) + 1;
    // taken is 80,312,805. The last sector 4999/62/27 is (4999 * 255 + 62) * 63 + 26 = 80,312,867,
    // and the start at 63 is exactly one track, hence the 62 - 1. Only the cylinder is lowered, so
    // the partition ends a little before the disk's last sector, 80,324,999.
    QCOMPARE(note->text(), QString("Number of sectors cut to %1: the disk ends at cylinder 4999.").arg(taken));
    QCOMPARE(w->findChild<QLineEdit*>("EndCylEdit")->text(), QString("4999"));
    QCOMPARE(w->findChild<TNumberEdit*>("SectCount")->Value(), taken);
    w->findChild<QComboBox*>("TypeCB")->setCurrentIndex(5);
    w->findChild<QPushButton*>("UpdateBtn")->click();
    // Bytes 12 to 15 of an entry hold its sector count in little endian: the shortened number is
    // what gets written, not the 90,000,000 entered.
    QCOMPARE(int64_t{mbr::GetLe32(&w->Row(2).Raw[12])}, taken);
    QVERIFY(!note->isVisible());
    // A count that ends within the disk says nothing.
    ModalScript within;
    // From sector 63, 1000 sectors end at 1062, still on cylinder 0.
    within.Then(EnterNumber("1000"));
    w->findChild<QToolButton*>("SectorCountBtn")->click();
    QVERIFY(within.Done());
    QVERIFY(!note->isVisible());
  }
};

// The QApplication has to exist before any widget and takes its own options out of argv first. The
// exit code is 0 only if no test failed.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  DesktopTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_desktop_test.moc"
