// TNumUpDown beside a real field: clicks, held buttons under a test clock,
// arrow keys, limits and wrap, refused steps, placement and association.
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <vector>

#include "support/gettext.h"
#include "controls/numupdown.h"
#include "testkit/qtestkit.h"

namespace {

// The window is the parent of the field and of the up-down and deletes both, so tests hold plain
// pointers. It is declared first because the two members after it are built with its address.
struct Form {
  QWidget window;
  QLineEdit* field = new QLineEdit(&window);
  TNumUpDown* upDown = new TNumUpDown(&window);
  int64_t nowMs = 0;
  std::vector<TUDBtnType> clicks;

  // The field gets its geometry before SetAssociate, which places the buttons beside it. The clock
  // returns nowMs, so a test moves time by assigning to it and no test has to wait for a hold to
  // speed up.
  Form() {
    window.resize(300, 100);
    field->setObjectName("NumFeld");
    upDown->setObjectName("NumUpDown");
    field->setGeometry(5, 30, 96, 21);
    upDown->SetClock([this] { return nowMs; });
    upDown->OnClick = [this](TNumUpDown*, TUDBtnType b) { clicks.push_back(b); };
    upDown->SetAssociate(field);
    window.show();
  }
};

}  // namespace

// QtTest runs each private slot as a test of its own, except initTestCase, which runs once before
// the others, and the slot ending in _data, which supplies rows to its namesake. Apart from the
// language, the tests share no state, since each builds its own control.
class NumUpDownTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseLanguage("C"); }

  void newControlDefaults() {
    TNumUpDown upDown;
    QCOMPARE(upDown.Min(), 0);
    QCOMPARE(upDown.Max(), 100);
    // QCOMPARE needs both sides to have the same type, hence the explicit uint16_t.
    QCOMPARE(upDown.Digits(), uint16_t{4});
    QCOMPARE(upDown.Increment(), 1);
    QCOMPARE(upDown.AlignButton(), udRight);
    QCOMPARE(upDown.Orientation(), udVertical);
    QVERIFY(upDown.ArrowKeys());
    QVERIFY(!upDown.Wrap());
    QVERIFY(upDown.Thousands());
    // The height is one and a half times the width in integer arithmetic, so an odd width rounds
    // down.
    QCOMPARE(upDown.height(), upDown.width() + upDown.width() / 2);
  }

  // The column names and types must match the QFETCH lines of the test, or the row cannot be read.
  void fieldShowsThePosition_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("63") << true << 8 << 63 << "$0000003F";
    QTest::newRow("100000") << true << 8 << 100000 << "$000186A0";
    QTest::newRow("-1") << true << 8 << -1 << "$FFFFFFFF";
    QTest::newRow("no digits") << true << 0 << 63 << "$3F";
    QTest::newRow("decimal") << false << 8 << 100000 << "100000";
  }

  void fieldShowsThePosition() {
    QFETCH(bool, hex);
    QFETCH(int, digits);
    QFETCH(int, position);
    QFETCH(QString, text);
    Form form;
    form.upDown->SetHex(hex);
    form.upDown->SetDigits(static_cast<uint16_t>(digits));
    // Lowers the limit below the -1 row. Max is left alone, at 100 in a new control, yet the rows
    // with 100000 expect that value to be kept, so a written position is not held to Max.
    form.upDown->SetMin(INT32_MIN);
    form.upDown->SetPosition(position);
    QCOMPARE(form.field->text(), text);
    QCOMPARE(form.upDown->Position(), position);
  }

  void clickSteps() {
    Form form;
    form.upDown->SetHex(true);
    form.upDown->SetDigits(8);
    form.upDown->SetMax(INT32_MAX);
    form.upDown->SetPosition(100000);
    int32_t seenByClick = 0;
    // Replaces the handler set by Form, so it must record the click itself. Reading the position
    // inside the handler proves that the event comes after the step and not before it.
    form.upDown->OnClick = [&](TNumUpDown* sender, TUDBtnType b) {
      form.clicks.push_back(b);
      seenByClick = sender->Position();
    };
    QTest::mouseClick(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 100001);
    QCOMPARE(seenByClick, 100001);
    QCOMPARE(form.field->text(), QString("$000186A1"));
    QTest::mouseClick(form.upDown->PrevButton(), Qt::LeftButton);
    QTest::mouseClick(form.upDown->PrevButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 99999);
    QCOMPARE(form.clicks, (std::vector<TUDBtnType>{btNext, btPrev, btPrev}));
    // A double click counts as two clicks: its second press arrives as the
    // double-click event.
    QTest::mouseClick(form.upDown->NextButton(), Qt::LeftButton);
    // QtTest sends the double-click event without a release, so the next line has to end the hold.
    // From 99999, the click and this event each add 1, which gives 100001.
    QTest::mouseDClick(form.upDown->NextButton(), Qt::LeftButton);
    QTest::mouseRelease(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 100001);
  }

  // The press steps at once, and the step then grows with the time since that press: the plain
  // increment of 5 below 3000 ms, ten times that from 3000 ms and a hundred times from 6000 ms.
  // The position therefore runs 5, 10, 60, 560.
  void heldButtonAccelerates() {
    Form form;
    form.upDown->SetMax(INT32_MAX);
    form.upDown->SetIncrement(5);
    QTest::mousePress(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 5);
    // The last millisecond of the slow stage; together with 3000 below it pins the exact boundary.
    form.nowMs = 2999;
    form.upDown->RepeatTick();
    QCOMPARE(form.upDown->Position(), 10);
    form.nowMs = 3000;
    form.upDown->RepeatTick();
    QCOMPARE(form.upDown->Position(), 60);
    form.nowMs = 6000;
    form.upDown->RepeatTick();
    QCOMPARE(form.upDown->Position(), 560);
    QCOMPARE(form.field->text(), QString("560"));
    QTest::mouseRelease(form.upDown->NextButton(), Qt::LeftButton);
    form.upDown->RepeatTick();  // released: no more steps
    QCOMPARE(form.upDown->Position(), 560);

    // A new hold starts slow again.
    form.nowMs = 10000;
    // The press steps from 560 to 555 and the tick to 550. If the start time of the first hold
    // were kept, the tick would already use the hundredfold step.
    QTest::mousePress(form.upDown->PrevButton(), Qt::LeftButton);
    form.upDown->RepeatTick();
    QCOMPARE(form.upDown->Position(), 550);
    QTest::mouseRelease(form.upDown->PrevButton(), Qt::LeftButton);
  }

  // Without a test clock the control's own timer repeats a held button.
  void ownTimerRepeatsWhileHeld() {
    Form form;
    // Removes the clock that Form installed.
    form.upDown->SetClock(nullptr);
    form.upDown->SetMax(INT32_MAX);
    QTest::mousePress(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 1);
    // Runs the event loop until the condition holds or QtTest's timeout ends the wait. The check
    // is "at least 3" because the number of timer steps in that time is not fixed.
    QTRY_VERIFY(form.upDown->Position() >= 3);
    QTest::mouseRelease(form.upDown->NextButton(), Qt::LeftButton);
    const int32_t released = form.upDown->Position();
    // Gives a timer event that is still pending its chance to run, so a repeat that outlives the
    // release would show up in the next check.
    QCoreApplication::processEvents();
    QCOMPARE(form.upDown->Position(), released);
  }

  void arrowKeysInTheFieldStep() {
    Form form;
    form.upDown->SetPosition(10);
    // The key goes to the field and not to the up-down, which has to pick it up from its
    // associated field.
    QTest::keyClick(form.field, Qt::Key_Up);
    QCOMPARE(form.upDown->Position(), 11);
    QTest::keyClick(form.field, Qt::Key_Down);
    QTest::keyClick(form.field, Qt::Key_Down);
    QCOMPARE(form.upDown->Position(), 9);
    QCOMPARE(form.field->text(), QString("9"));

    // A held key (auto-repeated presses) accelerates like a held button.
    form.upDown->SetMax(INT32_MAX);
    // QTest::keyClick cannot mark a press as auto-repeated, so the event is built by hand.
    // sendEvent delivers it before returning, so a local event object is enough.
    const auto press = [&](bool repeated) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), repeated);
      QApplication::sendEvent(form.field, &key);
    };
    // The key hold is timed from this first press, not from zero: 4000 is 3000 ms into it and adds
    // 10, 7000 is 6000 ms into it and adds 100, so 9 becomes 10, 20 and 120.
    form.nowMs = 1000;
    press(false);
    QCOMPARE(form.upDown->Position(), 10);
    form.nowMs = 4000;
    press(true);
    QCOMPARE(form.upDown->Position(), 20);
    form.nowMs = 7000;
    press(true);
    QCOMPARE(form.upDown->Position(), 120);

    form.upDown->SetArrowKeys(false);
    QTest::keyClick(form.field, Qt::Key_Up);
    QCOMPARE(form.upDown->Position(), 120);
  }

  void limitsStopOrWrap() {
    Form form;
    // Starts with a value that the blocked step must not report, so the updNone below can only
    // come from the handler.
    TUpDownDirection direction = updUp;
    form.upDown->OnChangingEx = [&](TNumUpDown*, bool&, int16_t, TUpDownDirection d) { direction = d; };
    form.upDown->SetPosition(100);
    QTest::mouseClick(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 100);
    QCOMPARE(direction, updNone);
    // A step stopped at the limit still raises OnChangingEx but no OnClick.
    QVERIFY(form.clicks.empty());

    form.upDown->SetWrap(true);
    QTest::mouseClick(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 0);
    // The event names the direction in which the value moved and not the button pressed: wrapping
    // from 100 to 0 goes down, so the Next button reports btPrev.
    QCOMPARE(form.clicks, std::vector<TUDBtnType>{btPrev});
    QTest::mouseClick(form.upDown->PrevButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 100);
  }

  void changingEventsSeeThePendingStep() {
    Form form;
    form.upDown->SetMax(INT32_MAX);
    // Set before the handlers are attached, so that this change is not counted below.
    form.upDown->SetPosition(65535);
    int changing = 0;
    // Starts at -1 because the expected result is 0, which an untouched zero would imitate.
    int16_t newValue = -1;
    TUpDownDirection direction = updNone;
    form.upDown->OnChanging = [&](TNumUpDown*, bool&) { ++changing; };
    form.upDown->OnChangingEx = [&](TNumUpDown*, bool&, int16_t v, TUpDownDirection d) {
      newValue = v;
      direction = d;
    };
    QTest::mouseClick(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(changing, 1);
    QCOMPARE(newValue, int16_t{0});  // the low 16 bits of 65536
    QCOMPARE(direction, updUp);

    // Writing the current position asks nobody and changes nothing.
    form.upDown->SetPosition(65536);
    QCOMPARE(changing, 1);
  }

  void refusedStepKeepsPositionAndText() {
    Form form;
    form.upDown->SetPosition(42);
    // Attached only after the position is 42, since a handler that refuses would block that
    // assignment too.
    form.upDown->OnChanging = [](TNumUpDown*, bool& allow) { allow = false; };
    form.field->setText("77");  // typed, not taken over
    QTest::mouseClick(form.upDown->NextButton(), Qt::LeftButton);
    QCOMPARE(form.upDown->Position(), 42);
    // Even a refused step writes the position back to the field, which discards the typed 77.
    QCOMPARE(form.field->text(), QString("42"));
    // Assigning the position asks the handler just as a click does, so it is refused as well.
    form.upDown->SetPosition(50);
    QCOMPARE(form.upDown->Position(), 42);
    QVERIFY(form.clicks.empty());
  }

  void buttonsSitBesideTheField() {
    Form form;
    const QRect designed(5, 30, 96, 21);
    QCOMPARE(form.field->geometry(), designed);
    // The buttons start where the field ends: 5 + 96 = 101. They take over its top and height as
    // well.
    QCOMPARE(form.upDown->x(), 101);
    QCOMPARE(form.upDown->y(), 30);
    QCOMPARE(form.upDown->height(), 21);

    form.field->resize(60, 21);  // the buttons follow the field
    QCOMPARE(form.upDown->x(), 65);
    form.upDown->SetAlignButton(udLeft);
    // On the left side the right edge of the buttons touches the field's left edge at 5; the field
    // itself must not move or shrink to make room.
    QCOMPARE(form.upDown->x() + form.upDown->width(), 5);
    QCOMPARE(form.field->geometry(), QRect(5, 30, 60, 21));
  }

  void orientationExchangesWidthAndHeight() {
    TNumUpDown upDown;
    upDown.resize(16, 24);
    upDown.SetOrientation(udHorizontal);
    QCOMPARE(upDown.size(), QSize(24, 16));
    QCOMPARE(upDown.NextButton()->arrowType(), Qt::RightArrow);
    // Setting the same orientation again must not exchange the sides a second time, which would
    // bring back 16 by 24.
    upDown.SetOrientation(udHorizontal);
    QCOMPARE(upDown.size(), QSize(24, 16));
  }

  void secondUpDownForAFieldIsAnError() {
    Form form;
    // It shares the field's parent, so the refusal below can only be due to the existing
    // association. Being declared after form, it is destroyed first and leaves the window's child
    // list; in the opposite order the window would try to delete a stack object.
    TNumUpDown second(&form.window);
    second.setObjectName("OtherUpDown");
    try {
      second.SetAssociate(form.field);
      // Reached only if SetAssociate returns normally; QFAIL records the failure and leaves the
      // test.
      QFAIL("no error");
    } catch (const EInvalidOperation& e) {
      QCOMPARE(QString(e.what()), QString("NumFeld is already associated with NumUpDown"));
    }
    // The failed call must leave both sides as they were: the second control without a field and
    // the first still holding its own.
    QVERIFY(second.Associate() == nullptr);
    QVERIFY(form.upDown->Associate() == form.field);
    // The text is the widget library's, translated in its domain.
    UseLanguage("de");
    try {
      second.SetAssociate(form.field);
      QFAIL("no error");
    } catch (const EInvalidOperation& e) {
      QCOMPARE(QString(e.what()), QString("NumFeld ist bereits mit NumUpDown verbunden"));
    }
    UseLanguage("C");

    // A field of another parent, or another up-down, is refused silently.
    QWidget elsewhere;
    QLineEdit stranger(&elsewhere);
    second.SetAssociate(&stranger);
    QVERIFY(second.Associate() == nullptr);
    // This target has the right parent, so here it is its type that rules it out.
    second.SetAssociate(form.upDown);
    QVERIFY(second.Associate() == nullptr);
  }

  void deletedFieldIsForgotten() {
    Form form;
    // A deleted child removes itself from its parent, so the window does not delete the field
    // again. The pointer in form dangles from here on and must not be used.
    delete form.field;
    QVERIFY(form.upDown->Associate() == nullptr);
    form.upDown->SetPosition(3);  // writes no text anywhere
    QCOMPARE(form.upDown->Position(), 3);
  }
};

// The test class is declared in a .cpp file, so moc's output has to be included below it; without
// that, the meta-object code through which QtTest finds the slots would be undefined.
TESTKIT_QTEST_MAIN(NumUpDownTest)
#include "numupdown_test.moc"
