// The number input dialog, answered from a timer as a user would: typing into
// the field, OK and Cancel, the error boxes at the field, in English and German.
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "support/gettext.h"
#include "controls/inpnumber.h"
#include "controls/numupdown.h"
#include "testkit/qtestkit.h"

namespace {

// What one run of the dialog showed and how it ended.
struct Run {
  QString initialText;
  QStringList errors;     // texts of the error boxes, in order
  QStringList boxTitles;
  QString textAfterError;
  QPoint boxAnchor;       // the field's lower right corner on the screen
  QPoint boxPosition;     // where the last error box stood
  QRect dialogGeometry;  // with the window frame
  bool result = false;
  int32_t value = 0;
};

QLineEdit* Field(QWidget* dialog) { return dialog->findChild<QLineEdit*>("NumFeld"); }
QPushButton* Button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }

// Answers the error box that OK may open, keeping its text.
[[nodiscard]] std::unique_ptr<testkit::ModalScript> AnswerErrorBox(Run& run) {
  return testkit::WhenModal("MessageDialog", [&run](QWidget* box) {
    auto* message = static_cast<QMessageBox*>(box);
    run.errors << message->text();
    run.boxTitles << message->windowTitle();
    run.boxPosition = message->frameGeometry().topLeft();
    message->accept();
  });
}

// Opens the dialog with value 63 (hexadecimal, 8 digits, 0..2147483647 unless
// given), types each entry in turn and presses OK after it; if the dialog is
// still open after the last one, presses finish ("OKBtn" or "CancelBtn").
Run Ask(const QStringList& entries, const char* finish = "CancelBtn", bool hex = true, int32_t max = INT32_MAX,
        QPoint position = QPoint(40, 50), uint32_t sectorBytes = 0) {
  Run run;
  run.value = 63;
  const auto dialogAnswer = testkit::WhenModal("InputNumberDialog", [&run, entries, finish](QWidget* dialog) {
    run.initialText = Field(dialog)->text();
    run.dialogGeometry = dialog->frameGeometry();
    run.boxAnchor = Field(dialog)->mapToGlobal(QPoint(Field(dialog)->width(), Field(dialog)->height()));
    for (const QString& entry : entries) {
      Field(dialog)->setFocus();
      Field(dialog)->selectAll();
      QTest::keyClick(Field(dialog), Qt::Key_Backspace);
      QTest::keyClicks(Field(dialog), entry);
      const auto answer = AnswerErrorBox(run);
      const int before = run.errors.size();
      Button(dialog, "OKBtn")->click();  // returns once the error box is answered
      if (!dialog->isVisible()) return;
      if (run.errors.size() == before) return;  // closed with no box: cannot happen
      run.textAfterError = Field(dialog)->text();
    }
    Button(dialog, finish)->click();
  });
  run.result = ShowNumberInput(position, "1. Partition", "Startsector:", "", "", 8, 0, max, hex, run.value, sectorBytes);
  return run;
}

}  // namespace

class InputNumberTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { UseLanguage("C"); }

  void okReturnsTheShownValue() {
    const Run run = Ask({}, "OKBtn");
    QCOMPARE(run.initialText, QString("$0000003F"));
    QVERIFY(run.result);
    QCOMPARE(run.value, 63);
    QVERIFY(run.errors.isEmpty());
  }

  void acceptedEntries_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal in a hex dialog") << "100" << 100;
    QTest::newRow("hexadecimal") << "$100" << 256;
    QTest::newRow("leading blank") << " 63" << 63;
    QTest::newRow("upper limit") << "2147483647" << INT32_MAX;
    QTest::newRow("0x") << "0x10" << 16;
  }

  void acceptedEntries() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    const Run run = Ask({typed});
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.result);
    QCOMPARE(run.value, value);
  }

  void refusedEntries_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("fieldAfter");
    QTest::newRow("below the range") << "-1" << "Error: Out of Range ($00000000 .. $7FFFFFFF)" << "$FFFFFFFF";
    QTest::newRow("too big for 32 bits") << "4294967295" << "Error: Invalid input" << "4294967295";
    QTest::newRow("inner blank") << "12 34" << "Error: Invalid input" << "12 34";
    QTest::newRow("empty") << "" << "Error: Invalid input" << "";
    QTest::newRow("trailing blank") << "63 " << "Error: Invalid input" << "63 ";
  }

  // The box names the problem at the field, the dialog stays, and Cancel then
  // leaves the value as it was.
  void refusedEntries() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, fieldAfter);
    const Run run = Ask({typed});
    QCOMPARE(run.errors, QStringList{message});
    QCOMPARE(run.boxTitles, QStringList{"1. Partition"});
    QCOMPARE(run.boxPosition, run.boxAnchor);
    QCOMPARE(run.textAfterError, fieldAfter);
    QVERIFY(!run.result);
    QCOMPARE(run.value, 63);
  }

  // Where the dialog asks for sectors, a size with a binary unit is taken as
  // its sectors, and an unreadable text names the forms that are accepted.
  void sizesWithAUnit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("sectorBytes");
    QTest::addColumn<int>("value");
    QTest::newRow("1M") << "1M" << 512 << 2048;
    QTest::newRow("100M") << "100M" << 512 << 204800;
    QTest::newRow("+100M") << "+100M" << 512 << 204800;
    QTest::newRow("2G") << "2G" << 512 << 4194304;
    QTest::newRow("512K") << "512K" << 512 << 1024;
    QTest::newRow("2 GiB") << "2 GiB" << 512 << 4194304;
    QTest::newRow("2G, 4096") << "2G" << 4096 << 524288;
    QTest::newRow("numbers as before") << "$800" << 512 << 2048;
  }

  void sizesWithAUnit() {
    QFETCH(QString, typed);
    QFETCH(int, sectorBytes);
    QFETCH(int, value);
    const Run run = Ask({typed}, "CancelBtn", true, INT32_MAX, QPoint(40, 50), static_cast<uint32_t>(sectorBytes));
    QCOMPARE(run.errors, QStringList());
    QVERIFY(run.result);
    QCOMPARE(run.value, value);
  }

  void sizeErrorsNameTheAcceptedForms() {
    const Run bad = Ask({"100MB"}, "CancelBtn", true, INT32_MAX, QPoint(40, 50), 512);
    QCOMPARE(bad.errors, QStringList{"Error: Invalid input. Accepted: a number of sectors (decimal, or hexadecimal "
                                     "after \"$\") or a size with a binary unit, such as 512K, 100M or 2G."});
    QVERIFY(!bad.result);
    // Beyond the range of the field: the range is named as for a number.
    const Run big = Ask({"2T"}, "CancelBtn", true, INT32_MAX, QPoint(40, 50), 512);
    QCOMPARE(big.errors, QStringList{"Error: Out of Range ($00000000 .. $7FFFFFFF)"});
    // Without a sector size the dialog is as designed: no sizes.
    const Run plain = Ask({"1M"});
    QCOMPARE(plain.errors, QStringList{"Error: Invalid input"});
    UseLanguage("de");
    const Run german = Ask({"x"}, "CancelBtn", true, INT32_MAX, QPoint(40, 50), 512);
    QCOMPARE(german.errors, QStringList{QString::fromUtf8(
                                "Fehler: Ung\xC3\xBCltige Eingabe. M\xC3\xB6glich sind eine Anzahl Sektoren (dezimal, oder "
                                "hexadezimal nach \"$\") oder eine Gr\xC3\xB6\xC3\x9F" "e mit bin\xC3\xA4rer Einheit, etwa "
                                "512K, 100M oder 2G.")});
  }

  void correctedEntryIsAccepted() {
    const Run run = Ask({"-1", "$40"}, "OKBtn");
    QCOMPARE(run.errors.size(), 1);
    QVERIFY(run.result);
    QCOMPARE(run.value, 64);
  }

  void decimalDialogReportsDecimalRange() {
    const Run run = Ask({"-5"}, "CancelBtn", false);
    QCOMPARE(run.initialText, QString("63"));
    QCOMPARE(run.errors, QStringList{"Error: Out of Range (0 .. 2147483647)"});
    QCOMPARE(run.textAfterError, QString("-5"));
  }

  void escapeClosesWithoutCheck() {
    Run run;
    run.value = 63;
    const auto dialogAnswer = testkit::WhenModal("InputNumberDialog", [&run](QWidget* dialog) {
      QTest::keyClicks(Field(dialog), "zz");
      const auto answer = AnswerErrorBox(run);
      QTest::keyClick(Field(dialog), Qt::Key_Escape);
    });
    run.result = ShowNumberInput({10, 10}, "T", "P", "", "", 8, 0, INT32_MAX, true, run.value);
    QVERIFY(!run.result);
    QCOMPARE(run.value, 63);
    QVERIFY(run.errors.isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(QApplication::activeModalWidget() == nullptr);  // no box left over
  }

  void placedAtThePositionOrCentred() {
    const Run placed = Ask({}, "CancelBtn", true, INT32_MAX, QPoint(40, 50));
    QCOMPARE(placed.dialogGeometry.topLeft(), QPoint(40, 50));

    const Run centred = Ask({}, "CancelBtn", true, INT32_MAX, QPoint(-1, -1));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((centred.dialogGeometry.center() - screenCentre).manhattanLength() <= 4,
             qPrintable(QString("centre %1,%2").arg(centred.dialogGeometry.center().x()).arg(centred.dialogGeometry.center().y())));
  }

  void partsAtTheirPlacesWithCaptions() {
    int32_t value = 5;
    bool checked = false;
    const auto dialogAnswer = testkit::WhenModal("InputNumberDialog", [&](QWidget* dialog) {
      const auto* units = dialog->findChild<QLabel*>("Units");
      const auto* upDown = dialog->findChild<TNumUpDown*>("NumUpDown");
      const QLineEdit* field = Field(dialog);
      QCOMPARE(dialog->windowTitle(), QString("Title"));
      QCOMPARE(dialog->findChild<QLabel*>("Descriptor")->text(), QString("Prompt:"));
      QCOMPARE(units->text(), QString("MiB"));
      QCOMPARE(Button(dialog, "CancelBtn")->text(), QString("Stop"));
      QCOMPARE(field->pos(), QPoint(5, 30));
      QCOMPARE(upDown->x(), field->x() + field->width());  // the buttons at the field's right edge
      QCOMPARE(upDown->Associate(), static_cast<QWidget*>(const_cast<QLineEdit*>(field)));
      QVERIFY(units->x() >= field->x() + field->width() + 20);
      // The field holds its longest text between frame and margins.
      QVERIFY(field->width() >= field->fontMetrics().horizontalAdvance("$FFFFFFFF"));
      checked = true;
      Button(dialog, "CancelBtn")->click();
    });
    ShowNumberInput({10, 10}, "Title", "Prompt:", "MiB", "Stop", 8, 0, INT32_MAX, true, value);
    QVERIFY(checked);
  }

  // A field wider than the designed dialog widens the dialog, so that the
  // field and its up-down stay whole.
  void wideFieldWidensTheDialog() {
    int32_t value = 5;
    QRect field, upDown, dialogRect;
    const auto dialogAnswer = testkit::WhenModal("InputNumberDialog", [&](QWidget* dialog) {
      field = Field(dialog)->geometry();
      upDown = dialog->findChild<TNumUpDown*>("NumUpDown")->geometry();
      dialogRect = dialog->rect();
      Button(dialog, "CancelBtn")->click();
    });
    ShowNumberInput({10, 10}, "T", "P", "", "", 30, 0, INT32_MAX, true, value);
    QVERIFY(field.width() > TInputNumberDialog::kWidth);
    QCOMPARE(upDown.x(), field.x() + field.width());
    QVERIFY2(dialogRect.contains(upDown), qPrintable(QString("dialog %1, up-down ends at %2")
                                                         .arg(dialogRect.width()).arg(upDown.right())));
  }

  void germanTexts() {
    UseLanguage("de");
    QString cancelCaption;
    Run run;
    run.value = 63;
    const auto dialogAnswer = testkit::WhenModal("InputNumberDialog", [&](QWidget* dialog) {
      cancelCaption = Button(dialog, "CancelBtn")->text();
      for (const char* entry : {"-1", "x"}) {
        Field(dialog)->selectAll();
        QTest::keyClick(Field(dialog), Qt::Key_Backspace);
        QTest::keyClicks(Field(dialog), entry);
        const auto answer = AnswerErrorBox(run);
        Button(dialog, "OKBtn")->click();
      }
      Button(dialog, "CancelBtn")->click();
    });
    ShowNumberInput({10, 10}, "T", "P", "", "", 8, 0, INT32_MAX, true, run.value);
    QCOMPARE(cancelCaption, QString("Abbrechen"));
    QCOMPARE(run.errors, (QStringList{QString::fromUtf8("Fehler: Au\xC3\x9F" "erhalb des Bereichs ($00000000 .. $7FFFFFFF)"),
                                      QString::fromUtf8("Fehler: Ung\xC3\xBCltige Eingabe")}));
  }
};

TESTKIT_QTEST_MAIN(InputNumberTest)
#include "inpnumber_test.moc"
