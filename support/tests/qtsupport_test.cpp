// Message boxes, widget translation, Qt's own texts, the application's
// handler for escaping exceptions and the version information.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "support/appfolders.h"
#include "support/application.h"
#include "support/gettext.h"
#include "support/msgdialogs.h"
#include "support/translatecomponent.h"
#include "support/versioninfo.h"
#include "testkit/qtestkit.h"

namespace {

// What a message box looked like while it was up. The values are copied because the box is closed
// by the time the test compares them; shown stays false if no box with the expected object name
// came.
struct SeenBox {
  bool shown = false;
  QString title, text;
  QRect frame;
  bool onTop = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString okText;
};

// Records the next modal message box when it is up, then closes it with OK.
[[nodiscard]] std::unique_ptr<testkit::ModalScript> AnswerNextBox(SeenBox& seen) {
  // The step keeps a reference to seen, so seen must outlive the script. The tests declare the
  // SeenBox first, which makes it the last of the two to be destroyed.
  auto script = std::make_unique<testkit::ModalScript>();
  script->Then([&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    seen.shown = box->objectName() == "MessageDialog";
    seen.title = box->windowTitle();
    seen.text = box->text();
    // The frame includes the window border, which is what the placement tests measure.
    seen.frame = box->frameGeometry();
    seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    seen.icon = box->icon();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) seen.okText = ok->text();
    // The click comes last because it closes the box; all properties have to be read before it.
    box->button(QMessageBox::Ok)->click();
  });
  return script;
}

// Throws from its event handler, as a range error leaving a focus-out does.
class ThrowingWidget : public QWidget {
 protected:
  // Three user events drive the tests: one throws a std::exception, one throws an int, and the one
  // between them only sets reached, which proves that events are still delivered after a throw.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::range_error("Fehler:\rzulässiger Bereich: (0 .. 100)");
    if (e->type() == QEvent::User + 1) reached = true;
    if (e->type() == QEvent::User + 2) throw 42;  // not a std::exception
    return QWidget::event(e);
  }

 public:
  bool reached = false;
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration and feeds each function the
// rows of the one with the same name plus "_data". Since the class is declared in a .cpp file, its
// moc output is included at the end.
class QtSupportTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and each data row. The chosen language is shared state, so this
  // keeps a test that switches to German from affecting the next one.
  void init() { UseLanguage("en"); }

  // The screen is 1024 x 768 and a box that has to move ends 20 pixels inside the edge: 1024 - 300
  // - 20 = 704 and 768 - 120 - 20 = 628. A box that ends exactly at the edge (724 + 300 = 1024) is
  // not moved, so the margin applies only to moved boxes. The box wider than the screen lands at
  // 1024 - 2000 - 20 = -996 and is not pulled back to 20.
  void fitOnScreen_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("ex");
    QTest::addColumn<int>("ey");
    QTest::newRow("lower right corner") << 1000 << 700 << 300 << 120 << 704 << 628;
    QTest::newRow("negative x") << -1 << 300 << 300 << 120 << 20 << 300;
    QTest::newRow("negative x, low") << -1 << 700 << 300 << 120 << 20 << 628;
    QTest::newRow("fits") << 100 << 100 << 300 << 120 << 100 << 100;
    QTest::newRow("just fits") << 724 << 648 << 300 << 120 << 724 << 648;
    QTest::newRow("wider than the screen") << 0 << 0 << 2000 << 120 << -996 << 0;
  }
  void fitOnScreen() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, ex);
    QFETCH(int, ey);
    // FitOnScreen changes x and y in place, so the fetched start values become the results.
    FitOnScreen(x, y, w, h, 1024, 768);
    QCOMPARE(QPoint(x, y), QPoint(ex, ey));
  }

  void errorBoxIsCentredAtTheDefaultPosition() {
    SeenBox seen;
    const auto answerSeen = AnswerNextBox(seen);
    // The script has to be in place before this call, which shows the box that the script answers.
    ErrorDialog(QString(), "Default MBR not found!");
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QString("Error"));
    QCOMPARE(seen.text, QString("Default MBR not found!"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(seen.onTop);
    // The "&" that marks a shortcut key depends on the platform's button texts, so it is removed
    // before comparing.
    QCOMPARE(seen.okText.remove('&'), QString("OK"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // One pixel of tolerance, because the centre of a rectangle is rounded to whole pixels when
    // its size is even.
    QVERIFY2(qAbs(seen.frame.center().x() - screen.center().x()) <= 1, qPrintable(QString::number(seen.frame.x())));
    QVERIFY(qAbs(seen.frame.center().y() - screen.center().y()) <= 1);
  }

  void boxIsPlacedAndKeptOnTheScreen() {
    SeenBox seen;
    const auto answerSeen = AnswerNextBox(seen);
    InfoDialogAt("Caption", "one\rtwo", QPoint(-1, 300));
    QCOMPARE(seen.title, QString("Caption"));
    QCOMPARE(seen.text, QString("one\ntwo"));  // a carriage return breaks the line
    QCOMPARE(seen.icon, QMessageBox::Information);
    // Only x was negative, so it moves to the margin of 20 while y keeps the requested 300.
    QCOMPARE(seen.frame.topLeft(), QPoint(20, 300));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    SeenBox corner;
    const auto answerCorner = AnswerNextBox(corner);
    InfoDialogAt(QString(), "x", QPoint(screen.width() - 10, screen.height() - 10));
    QCOMPARE(corner.title, QString("Information"));
    // The expected corner is computed from the size the box really had, which varies with font and
    // style.
    QCOMPARE(corner.frame.topLeft(), QPoint(screen.width() - corner.frame.width() - 20,
                                            screen.height() - corner.frame.height() - 20));
  }

  // An empty title selects the default one in the current language. "Information" is the same word
  // in both, so only "Fehler" shows the switch.
  void boxTitlesAndButtonsInGerman() {
    UseLanguage("de");
    SeenBox seen;
    const auto answerSeen = AnswerNextBox(seen);
    ErrorDialog(QString(), "x");
    QCOMPARE(seen.title, QString("Fehler"));
    SeenBox info;
    const auto answerInfo = AnswerNextBox(info);
    InfoDialog(QString(), "x");
    QCOMPARE(info.title, QString("Information"));
  }

  // Builds a window in which catalogue texts stand both where they must be translated and where
  // they must not. The child widgets belong to the window and are deleted with it.
  void translateComponentReplacesTextsOnly() {
    UseLanguage("de");
    QMainWindow window;
    window.setObjectName("Orvane");
    window.setWindowTitle("Orvane");
    QMenu* file = window.menuBar()->addMenu("&File");
    QAction* quit = file->addAction("&Quit");
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    auto* group = new QGroupBox("Disk characteristics:", central);
    auto* label = new QLabel("Cylinders:", group);
    // The object name and the font family below are texts that the catalogue could translate. They
    // identify things and are not shown as text, so both must survive unchanged.
    label->setObjectName("Cylinders:");
    QFont font("Sector");
    label->setFont(font);
    auto* button = new QPushButton("Update table", central);
    auto* combo = new QComboBox(central);
    combo->setEditable(true);
    combo->addItems({"$05 - ext. DOS (<2GB)", "$16 - hidden FAT 16", "$83 - Linux ext2"});
    // A memo is translated line by line: the unknown middle line stays while its neighbours
    // change.
    auto* memo = new QPlainTextEdit("Head\nnot a catalogue text\nSector", central);
    auto* stays = new QLabel("not a catalogue text", central);

    TranslateComponent(&window);
    QCOMPARE(file->title(), QString("&Datei"));
    QCOMPARE(quit->text(), QString("&Ende"));
    QCOMPARE(group->title(), QString("Festplatten-Eigenschaften:"));
    QCOMPARE(label->text(), QString("Zylinder:"));
    QCOMPARE(label->objectName(), QString("Cylinders:"));
    QCOMPARE(label->font().family(), QString("Sector"));
    QCOMPARE(button->text(), QString("Aktualisieren"));
    QCOMPARE(combo->itemText(0), QString("$05 - erw. DOS (<2GB)"));
    QCOMPARE(combo->itemText(1), QString("$16 - verstecktes FAT 16"));
    // An editable combo box keeps its edit text apart from its items, so the shown text is checked
    // as well as the entry.
    QCOMPARE(combo->currentText(), QString("$05 - erw. DOS (<2GB)"));
    QCOMPARE(memo->toPlainText(), QString("Kopf\nnot a catalogue text\nSektor"));
    QCOMPARE(stays->text(), QString("not a catalogue text"));
    QCOMPARE(window.windowTitle(), QString("Orvane"));

    // A named domain holds only its own texts.
    QPushButton ok("Cancel"), other("Update table");
    // The child carries a text that was translated above from the default domain. It has to stay
    // English here, because the "dialogs" domain does not hold it.
    auto* inner = new QPushButton("Update table", &ok);
    TranslateComponent(&ok, "dialogs");
    QCOMPARE(ok.text(), QString("Abbrechen"));
    QCOMPARE(inner->text(), QString("Update table"));
  }

  // translate returns the source text when no installed translator knows it, which is what the
  // English half expects. The second call on the same application object must bring in the German
  // texts.
  void qtTextsFollowTheChosenLanguage() {
    // English: Qt's texts stay as they are.
    UseLanguage("en");
    InstallQtTranslators(*qApp);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Look in:"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    // German: our catalogues first, then Qt's shipped one for the file dialogs.
    UseLanguage("de");
    InstallQtTranslators(*qApp);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Suchen in:"));
  }

  void exceptionLeavingAnEventIsShownAndTheProgramGoesOn() {
    UseLanguage("de");
    ThrowingWidget widget;
    SeenBox seen;
    const auto answerSeen = AnswerNextBox(seen);
    // The events are posted, so they go through the application's event delivery, where the
    // exception is caught. Qt deletes posted events itself, and events of equal priority for one
    // receiver keep their order, so the marker follows the throw.
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::Type(QEvent::User + 1)));
    // Runs the event loop until the marker event has arrived or the time limit is reached.
    QTRY_VERIFY(widget.reached);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QString("Fehler"));
    QCOMPARE(seen.text, QString("Fehler:\nzulässiger Bereich: (0 .. 100)"));

    SeenBox other;
    const auto answerOther = AnswerNextBox(other);
    // Without this reset the wait below would succeed at once on the old value, before the second
    // box had been shown.
    widget.reached = false;
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::Type(QEvent::User + 2)));
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::Type(QEvent::User + 1)));
    QTRY_VERIFY(widget.reached);
    // A thrown int carries no message, so a general translated text is shown instead.
    QCOMPARE(other.text, QString("Unbekannter Fehler"));
  }

  void versionBlockOfTheProgram() {
    TVersionInfo info;
    QVERIFY(ReadVersionInfo(ProgramFilePath(), info));
    QCOMPARE(QString::fromStdString(info.Version), QString("2.0.0.0"));
    QCOMPARE(QString::fromStdString(info.InternalName), QString("Orvane"));
    QVERIFY(!info.Copyright.empty());

    // AppVersionInfo is global; clearing it makes sure that the values below come from this call.
    AppVersionInfo = TVersionInfo{};
    const std::string date = GetVersionAndDate("Orvane", "Vers. 2.0", "(c)");
    QCOMPARE(QString::fromStdString(AppVersionInfo.Comments), QString(" (Vers. 2.0.0)"));
    QCOMPARE(QString::fromStdString(AppVersionInfo.Version), QString("2.0.0"));
    // The returned date is the program file's last modification, written in the system's short
    // format while the window is English.
    const QDate modified = QFileInfo(QString::fromStdString(ProgramFilePath())).lastModified().date();
    QCOMPARE(QString::fromStdString(date), QLocale::system().toString(modified, QLocale::ShortFormat));

    // In the German window the date is written as German writes it ("22.12.26").
    UseLanguage("de");
    const std::string german = GetVersionAndDate("Orvane", "Vers. 2.0", "(c)");
    UseLanguage("en");
    QCOMPARE(QString::fromStdString(german), modified.toString("dd.MM.yy"));
    // With English chosen, the locale for dates is the system's own rather than a fixed English
    // one.
    QCOMPARE(UiLocale().language(), QLocale::system().language());
  }

  void versionSuffixAndFallbacks_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("hasBlock");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QString>("internalName");
    QTest::addColumn<QString>("version");
    // Put together at run time: the whole marker must not stand in this test program.
    const QByteArray marker = QByteArray("junk\0\x01", 6) + "@(#)ORVANE-" + "VERSION-BLOCK\n";
    // The length is given explicitly because the piece starts with a zero byte, which would
    // otherwise end the literal at once. None of the bytes after that zero may show up in the
    // expected values.
    QTest::newRow("one part") << marker + "FileVersion=2\nInternalName=Tool\n" + QByteArray("\0tail", 5)
                              << true << " (Vers. 2)" << "Tool" << "2";
    // The two empty values are treated differently: an empty version stays empty and still yields
    // a suffix, while an empty name is replaced by the title passed in.
    QTest::newRow("empty version, empty name")
        << marker + "FileVersion=\nInternalName=\n" << true << " (Vers. )" << "Titel" << "";
    QTest::newRow("no block") << QByteArray("\x7f" "ELF and nothing else") << false << ""
                              << "Titel" << "Vers. 2.0";
  }
  void versionSuffixAndFallbacks() {
    QFETCH(QByteArray, file);
    QFETCH(bool, hasBlock);
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/my.tool.bin").toStdString();
    // Written with an explicit size, as the data contains zero bytes. The temporary stream closes
    // at the end of the statement, so the file is complete before it is read.
    std::ofstream(path, std::ios::binary).write(file.constData(), file.size());
    TVersionInfo info;
    info.Comments = "old";
    QCOMPARE(ReadVersionInfo(path, info), hasBlock);
    AppVersionInfo = TVersionInfo{};
    const std::string date = GetVersionAndDate(path, "Titel", "Vers. 2.0", "(c) fallback");
    // QTEST compares with the column of that name in the current data row.
    QTEST(QString::fromStdString(AppVersionInfo.Comments), "comments");
    QTEST(QString::fromStdString(AppVersionInfo.InternalName), "internalName");
    QTEST(QString::fromStdString(AppVersionInfo.Version), "version");
    if (!hasBlock) QCOMPARE(QString::fromStdString(AppVersionInfo.Copyright), QString("(c) fallback"));
    QCOMPARE(QString::fromStdString(date), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    // A file that does not exist gives an empty date.
    QCOMPARE(GetVersionAndDate(path + ".missing", "Titel", "v", "c"), std::string());
  }
};

int main(int argc, char** argv) {
  // The application object must exist before any widget. It has to be a TApplication, since the
  // exception test relies on its event handling. The result of qExec is the number of failed tests
  // and becomes the exit code.
  TApplication app(argc, argv);
  QtSupportTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "qtsupport_test.moc"
