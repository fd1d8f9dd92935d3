// TNumberEdit and TRangeEdit as real widgets: typed keys, focus, clipboard and
// the range error shown by the application's handler.
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "controls/beep.h"
#include "support/gettext.h"
#include "controls/numberedit.h"
#include "testkit/qtestkit.h"

Q_DECLARE_METATYPE(TNumMode)

namespace {

// A shown, active window with a number edit, a range edit and a plain field
// to move the focus to.
struct Form {
  // Must stay the first member: members are initialised in order of declaration, and the fields
  // below need a constructed window as their parent. The window also deletes them, so the plain
  // pointers need no cleanup.
  QWidget window;
  TNumberEdit* edit = new TNumberEdit(&window);
  TRangeEdit* range = new TRangeEdit(&window);
  QLineEdit* other = new QLineEdit(&window);

  Form() {
    edit->setObjectName("Edit");
    range->setObjectName("Range");
    other->setObjectName("Other");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(range);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // False when the window did not become active in time. The tests check it first, because focus
    // changes and typed keys depend on an active window.
    active = QTest::qWaitForWindowActive(&window);
  }
  bool active = false;
};

// Types text into an emptied field, key by key.
void Type(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  // Backspace removes the whole selection, so an empty text simply leaves the field empty.
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

}  // namespace

// Qt Test runs each private slot as a test of its own, once per row where a slot of the same name
// with _data supplies a table. The tests build their own widgets, so values and settings do not
// carry over. Beeps are compared with a count taken shortly before, not with a fixed total.
class NumberEditTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseLanguage("C"); }

  void newEditShowsZero() {
    TNumberEdit edit;
    QCOMPARE(edit.text(), QString("0"));
    QCOMPARE(edit.Value(), int64_t{0});
    QCOMPARE(edit.Bits(), uint16_t{32});
    // A width of 0 bits is not taken over; the field stays at 32.
    edit.SetBits(0);
    QCOMPARE(edit.Bits(), uint16_t{32});
  }

  // Showing a value, then typing that same text and reading it back.
  void showsAndReadsTypedText_data() {
    // A row sets value and expects text, then expects shownRead from reading that text back. After
    // that it types typed and expects read. shownRead differs from value where the shown text
    // cannot carry the whole value.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<bool>("bytes");
    QTest::addColumn<int>("group");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("shownRead");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("read");
    QTest::newRow("hex 63") << int(nmHex) << 32 << 0 << true << false << 0 << qint64(63) << "$0000003F"
                            << qint64(63) << "$0000003F" << qint64(63);
    QTest::newRow("hex max") << int(nmHex) << 32 << 0 << true << false << 0 << qint64(4294967295LL)
                             << "$FFFFFFFF" << qint64(4294967295LL) << "$FFFFFFFF" << qint64(4294967295LL);
    QTest::newRow("hex no prefix") << int(nmHex) << 32 << 0 << false << false << 0 << qint64(255) << "000000FF"
                                   << qint64(255) << "FF" << qint64(255);
    // A "$" is understood even where the field itself shows no prefix: "$10" reads as 16.
    QTest::newRow("hex field, $10") << int(nmHex) << 32 << 0 << false << false << 0 << qint64(255) << "000000FF"
                                    << qint64(255) << "$10" << qint64(16);
    QTest::newRow("decimal -5") << int(nmDecimal) << 32 << 0 << true << false << 3 << qint64(-5) << "-5" << qint64(-5) << "-5"
                                << qint64(-5);
    // With Digits 0 a decimal is not cut to Bits: 2^40 passes whole through a 32-bit field.
    QTest::newRow("decimal 64-bit") << int(nmDecimal) << 32 << 0 << true << false << 3 << qint64(1099511627776LL)
                                    << "1099511627776" << qint64(1099511627776LL) << "1099511627776" << qint64(1099511627776LL);
    // Digits 6 pads 1234 to 001234, and groups of three make it "001 234". The blank between the
    // groups does not disturb reading back.
    QTest::newRow("padded decimal") << int(nmDecimal) << 32 << 6 << true << false << 3 << qint64(1234)
                                    << "001 234" << qint64(1234) << "001234" << qint64(1234);
    // Padding makes the number unsigned within its 32 bits, so -1 appears as 2^32 - 1 and is read
    // back as that. The unpadded -5 above keeps its sign.
    QTest::newRow("padded decimal -1") << int(nmDecimal) << 32 << 6 << true << false << 3 << qint64(-1)
                                       << "4 294 967 295" << qint64(4294967295LL) << "4294967295" << qint64(4294967295LL);
    // Eleven octal digits are what 32 bits need, at three bits a digit.
    QTest::newRow("octal") << int(nmOctal) << 32 << 0 << true << false << 0 << qint64(8) << "%00000000010"
                           << qint64(8) << "%10" << qint64(8);
    QTest::newRow("binary 8 bits") << int(nmBin) << 8 << 0 << true << false << 0 << qint64(5) << "!00000101"
                                   << qint64(5) << "!101" << qint64(5);
    // 305419896 is $12345678. The 16 bits keep the low half, $5678 = 22136, shown as one prefixed
    // group per byte.
    QTest::newRow("hex bytes") << int(nmHex) << 16 << 0 << true << true << 0 << qint64(305419896) << "$56_$78"
                               << qint64(22136) << "$5678" << qint64(22136);
    // 258 = 1 x 256 + 2, so its two bytes read "1_2".
    QTest::newRow("decimal bytes") << int(nmDecimal) << 16 << 0 << true << true << 0 << qint64(258) << "1_2"
                                   << qint64(258) << "258" << qint64(258);
  }

  void showsAndReadsTypedText() {
    QFETCH(int, mode);
    QFETCH(int, bits);
    QFETCH(int, digits);
    QFETCH(bool, prefix);
    QFETCH(bool, bytes);
    QFETCH(int, group);
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QFETCH(qint64, shownRead);
    QFETCH(QString, typed);
    QFETCH(qint64, read);
    Form form;
    QVERIFY(form.active);
    TNumberEdit* edit = form.edit;
    edit->SetNumMode(static_cast<TNumMode>(mode));
    edit->SetBits(static_cast<uint16_t>(bits));
    edit->SetDigits(static_cast<uint16_t>(digits));
    edit->SetPrefix(prefix);
    edit->SetBytes(bytes);
    edit->SetGroupDigits(static_cast<uint16_t>(group));
    edit->SetValue(value);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->Value(), shownRead);

    // "_" cannot be typed, so the typed texts are without it.
    Type(edit, typed);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(edit->Value(), read);
    QCOMPARE(edit->text(), typed);  // reading never re-shows
  }

  void refusedKeysBeepInEveryMode() {
    Form form;
    QVERIFY(form.active);
    for (const TNumMode mode : {nmDecimal, nmHex, nmOctal, nmBin}) {
      form.edit->SetNumMode(mode);
      // Changing the mode shows the held value again, so the field has to be emptied for each
      // mode.
      Type(form.edit, "");
      for (const char* key : {"x", "_", " ", "g"}) {
        const int beeps = controls::BeepCount();
        QTest::keyClicks(form.edit, key);
        QCOMPARE(controls::BeepCount(), beeps + 1);
      }
      // The umlaut is sent as a finished key event carrying its text, so the field's key handling
      // sees a character outside ASCII.
      QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Adiaeresis, Qt::NoModifier, QString::fromUtf8("\xC3\xA4"));
      const int beforeUmlaut = controls::BeepCount();
      QApplication::sendEvent(form.edit, &umlaut);
      QCOMPARE(controls::BeepCount(), beforeUmlaut + 1);
      QCOMPARE(form.edit->text(), QString());
      const int beeps = controls::BeepCount();
      QTest::keyClicks(form.edit, "-+$%!09afAF");
      // The filter is the same in each mode: hexadecimal letters and foreign prefixes may be typed
      // into a decimal field too. Whether the text makes a number is decided when it is read.
      QCOMPARE(form.edit->text(), QString("-+$%!09afAF"));
      // Editing keys pass: Backspace, Delete, arrows.
      QTest::keyClick(form.edit, Qt::Key_Backspace);
      QTest::keyClick(form.edit, Qt::Key_Home);
      QTest::keyClick(form.edit, Qt::Key_Delete);
      // Backspace took the final "F"; Home and Delete took the leading "-".
      QCOMPARE(form.edit->text(), QString("+$%!09afA"));
      QCOMPARE(controls::BeepCount(), beeps);
    }
  }

  void unreadableTextBeepsAndCountsZero() {
    Form form;
    QVERIFY(form.active);
    // Each of these characters may be typed, but together they are no decimal number. Reading
    // yields 0 and leaves the text for the user to correct.
    Type(form.edit, "12AB");
    const int beeps = controls::BeepCount();
    QCOMPARE(form.edit->Value(), int64_t{0});
    QCOMPARE(form.edit->text(), QString("12AB"));
    QCOMPARE(controls::BeepCount(), beeps + 1);
    form.edit->Value();  // every read beeps again
    QCOMPARE(controls::BeepCount(), beeps + 2);
  }

  void settingChangeShowsHeldValueAgain() {
    TNumberEdit edit;
    // 26 stays the held value throughout, since nothing here reads the text "77". That is why the
    // prefix change brings back 1A, which is 26 in hexadecimal.
    edit.SetValue(26);
    QCOMPARE(edit.text(), QString("26"));
    edit.SetNumMode(nmHex);
    QCOMPARE(edit.text(), QString("$0000001A"));
    // Typed text not yet read is replaced by a change, but not by the same setting.
    edit.setText("77");
    edit.SetNumMode(nmHex);
    QCOMPARE(edit.text(), QString("77"));
    edit.SetPrefix(false);
    QCOMPARE(edit.text(), QString("0000001A"));
  }

  void focusArrivalSelectsAllExceptByMouse() {
    Form form;
    QVERIFY(form.active);
    form.edit->SetValue(1234);
    form.other->setFocus();
    QTRY_VERIFY(form.other->hasFocus());
    // Tab from the last field wraps round to the first one, which is the number edit.
    QTest::keyClick(form.other, Qt::Key_Tab);
    QTRY_VERIFY(form.edit->hasFocus());
    QCOMPARE(form.edit->selectedText(), QString("1234"));

    form.other->setFocus();
    QTRY_VERIFY(form.other->hasFocus());
    // The click arrives with the mouse as focus reason and must place the cursor without
    // selecting.
    QTest::mouseClick(form.edit, Qt::LeftButton, {}, QPoint(4, form.edit->height() / 2));
    QTRY_VERIFY(form.edit->hasFocus());
    QCOMPARE(form.edit->selectedText(), QString());

    form.edit->SetAutoSelect(false);
    form.other->setFocus();
    // QLineEdit itself selects everything when focus comes by Tab, so the empty selection shows
    // that switching AutoSelect off holds that back as well.
    form.edit->setFocus(Qt::TabFocusReason);
    QCOMPARE(form.edit->selectedText(), QString());
  }

  void focusLossTakesTheTextOver() {
    Form form;
    QVERIFY(form.active);
    Type(form.edit, "$1F");
    // Typing alone does not touch the held value; losing the focus reads the text. The text itself
    // is not rewritten here, unlike in the range edit, which turns "$1F" into "31".
    QCOMPARE(form.edit->HeldValue(), int64_t{0});
    form.other->setFocus();
    QTRY_COMPARE(form.edit->HeldValue(), int64_t{31});
    QCOMPARE(form.edit->text(), QString("$1F"));
  }

  void readOnlyRefusesCutAndPaste() {
    Form form;
    QVERIFY(form.active);
    form.edit->SetValue(42);
    // The clipboard differs from the field on purpose: a cut that got through would put 42 on the
    // clipboard, and a paste would put 99 into the field.
    QGuiApplication::clipboard()->setText("99");
    form.edit->setReadOnly(true);
    form.edit->setFocus();
    form.edit->selectAll();
    QTest::keyClick(form.edit, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(form.edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.edit->text(), QString("42"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("99"));
    // The same requests from an Edit menu, which calls the field's slots.
    for (const char* request : {"cut", "paste"}) {
      form.edit->selectAll();
      // Calling by name looks the slot up in the object's own meta-object, so it reaches a slot
      // redeclared in the derived class, even though QLineEdit's cut and paste are not virtual.
      QVERIFY(QMetaObject::invokeMethod(form.edit, request));
      QCOMPARE(form.edit->text(), QString("42"));
    }
    form.edit->paste();
    QCOMPARE(form.edit->text(), QString("42"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("99"));

    // The counter-check: the same shortcut works once the field is writable, so the refusals above
    // came from the read-only state.
    form.edit->setReadOnly(false);
    form.edit->selectAll();
    QTest::keyClick(form.edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.edit->text(), QString("99"));
  }

  void rangeEditClampsWrittenValues() {
    TRangeEdit range;
    QCOMPARE(range.MinValue(), 0);
    QCOMPARE(range.MaxValue(), 100);
    range.SetValue(150);
    QCOMPARE(range.text(), QString("100"));
    QCOMPARE(range.Value(), 100);

    range.SetMinValue(1);
    range.SetMaxValue(1);  // equal limits: no limit
    range.SetValue(-77);
    QCOMPARE(range.Value(), -77);

    // A new limit clamps the held value and leaves the text.
    range.SetMinValue(0);
    // The limits are set one at a time, and the held value is clamped at each step: -77 becomes 0
    // when the minimum changes, with the maximum still at 1.
    range.SetMaxValue(63);
    range.SetValue(50);
    range.SetMaxValue(40);
    QCOMPARE(range.text(), QString("50"));
    // HeldValue is used because Value would read the text "50" again, clamp it and show the
    // result, which would hide the difference being tested.
    QCOMPARE(range.HeldValue(), int64_t{40});
  }

  void rangeEditReadsAndReShows() {
    TRangeEdit range;
    range.SetMinValue(1);
    // setText bypasses the key filter, so letters can get in. Reading beeps once, ends at the
    // lower limit 1 and writes that back to the field.
    range.setText("abc");  // as pasted
    const int beeps = controls::BeepCount();
    QCOMPARE(range.Value(), 1);
    QCOMPARE(range.text(), QString("1"));
    QCOMPARE(controls::BeepCount(), beeps + 1);
    // A leading blank is accepted when reading and disappears when the value is shown again.
    range.setText(" 12");
    QCOMPARE(range.Value(), 12);
    QCOMPARE(range.text(), QString("12"));
  }

  // Leaving with a number outside the limits: nearest limit, beep, focus back,
  // and the application's handler shows the German message.
  void leavingOutOfRangeRaisesTheRangeError_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("range");
    QTest::newRow("decimal") << int(nmDecimal) << "150" << "100" << "0 .. 100";
    // $96 is 150, clamped to 100 = $64. The field shows it padded to eight digits, while the
    // message gives the limits unpadded and separated by a comma.
    QTest::newRow("hex") << int(nmHex) << "$96" << "$00000064" << "$0 , $64";
    QTest::newRow("below") << int(nmDecimal) << "-3" << "0" << "0 .. 100";
  }

  void leavingOutOfRangeRaisesTheRangeError() {
    QFETCH(int, mode);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, range);
    Form form;
    QVERIFY(form.active);
    form.range->SetNumMode(static_cast<TNumMode>(mode));
    Type(form.range, typed);
    QString boxText;
    // Prepared before the focus moves, because the box is modal and has to be answered from inside
    // its own event loop.
    const auto answer = testkit::WhenModal("MessageDialog", [&](QWidget* box) {
      boxText = static_cast<QMessageBox*>(box)->text();
      static_cast<QMessageBox*>(box)->accept();
    });
    const int beeps = controls::BeepCount();
    form.other->setFocus();
    // Text and beep can be checked at once: clamping happens during the focus change itself. The
    // error is raised from a posted event, so the box appears only when the event loop runs, in
    // the waiting comparison below. Its text is German although the language is set to "C".
    QCOMPARE(form.range->text(), shown);
    QCOMPARE(controls::BeepCount(), beeps + 1);
    // The box shows the carriage return as a line break.
    QTRY_COMPARE(boxText, QString::fromUtf8("Fehler:\nzul\xC3\xA4ssiger Bereich: (") + range + ")");
    // The field the window gives the focus to once the box is closed.
    QTRY_COMPARE(form.window.focusWidget(), static_cast<QWidget*>(form.range));
    QCOMPARE(form.range->text(), shown);
  }

  void leavingWithoutRangeCheckKeepsTheText() {
    Form form;
    QVERIFY(form.active);
    form.range->SetRangeCheck(false);
    form.range->SetMaxValue(63);
    Type(form.range, "99");
    const int beeps = controls::BeepCount();
    bool boxShown = false;
    // No box is expected; should one appear, it is noted and closed, so that the test fails
    // instead of hanging.
    const auto answer = testkit::WhenModal("MessageDialog", [&](QWidget* box) {
      boxShown = true;
      box->close();
    });
    form.other->setFocus();
    QTRY_VERIFY(form.other->hasFocus());
    QCoreApplication::sendPostedEvents();  // a range error would be raised here
    QVERIFY(!boxShown);
    QCOMPARE(form.range->text(), QString("99"));
    // Without the range check Value does not clamp either: 99 stays although the maximum is 63.
    QCOMPARE(form.range->Value(), 99);
    QCOMPARE(controls::BeepCount(), beeps);
  }

  void leavingWithinRangeReShows() {
    Form form;
    QVERIFY(form.active);
    Type(form.range, "$1F");
    form.other->setFocus();
    QTRY_VERIFY(form.other->hasFocus());
    // Leaving writes the number back through SetValue, so the typed hexadecimal 1F becomes 31 in
    // the field's decimal form. Clamping changes nothing here, so no error is posted.
    QCOMPARE(form.range->text(), QString("31"));
    QCOMPARE(form.range->Value(), 31);
  }
};

TESTKIT_QTEST_MAIN(NumberEditTest)
#include "numberedit_test.moc"
