// The main window by keyboard alone: one tab order through every control, the
// findings list and the partition map included; the map's blocks chosen with
// the arrow keys select their table row; every menu item has a mnemonic of
// its own, in English and in German.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "editor/orvanemain.h"
#include "editor/partitionmap.h"
#include "editor/tests/orvanetestkit.h"
#include "support/gettext.h"

namespace {

// Entries 2, 4, 3, 1 from the left of the disk; none overlaps another.
const std::vector<mbr::EntryBytes> kScattered = {Placed(0x83, 150000, 20000), Placed(0x07, 2048, 40960, true),
                                                 Placed(0x0B, 100000, 30000), Placed(0x82, 50000, 20000)};

// The object name of the widget that has the focus, or of the named control it belongs to.
QString FocusName() {
  for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) return w->objectName();
  return "(none)";
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<THauptForm> w_;

  template <typename T>
  T* Get(const char* name) {
    return NamedChild<T>(*w_, name);
  }
  void Load(const std::vector<mbr::EntryBytes>& entries) {
    WriteBytes(dir_->filePath("disk.mbr"), ImageBytes({12, 255, 63, 512}, entries));
    QVERIFY(OpenWindowOn(w_, dir_->path(), dir_->filePath("disk.mbr")));
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
  }
  void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }
  void cleanup() {
    w_.reset();
    dir_.reset();
  }

  void tabReachesEveryControlInOneOrder() {
    Load(kScattered);
    const QStringList want = {"CylField",   "HeadField",     "SectField",      "PartitionTable", "PartHex",
                              "ActiveCB",   "StCylEdit",     "StHeadEdit",     "StSectorEdit",   "EndCylEdit",
                              "EndHeadEdit", "EndSectorEdit", "TypeCB",        "StartSect",      "StartSectorBtn",
                              "SectCount",  "SectorCountBtn", "UpdateBtn",     "PartitionMap",   "FindingsList"};
    Get<QWidget>("CylField")->setFocus();
    QStringList got = {FocusName()};
    for (int i = 1; i <= want.size(); ++i) {
      Press(Qt::Key_Tab);
      got.append(FocusName());
    }
    QCOMPARE(got, want + QStringList{"CylField"});  // and round again
    // Shift+Tab goes back from the first control to the findings.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(FocusName(), QString("FindingsList"));
    Press(Qt::Key_Backtab);
    QCOMPARE(FocusName(), QString("PartitionMap"));
  }

  void arrowKeysInTheMapSelectTheRow() {
    Load(kScattered);
    auto* map = Get<TPartitionMap>("PartitionMap");
    auto* table = Get<QTableWidget>("PartitionTable");
    map->setFocus();
    QVERIFY(map->hasFocus());
    QCOMPARE(map->Selected(), 1);
    // Left to right the blocks are entries 2, 4, 3, 1.
    QTest::keyClick(map, Qt::Key_Left);
    QCOMPARE(table->currentRow(), 3);
    QCOMPARE(w_->CurrentPartitionNumber(), 3);
    QCOMPARE(Get<QGroupBox>("PartBox")->title(), QString("Edit partition 3:"));
    QCOMPARE(map->Selected(), 3);
    QTest::keyClick(map, Qt::Key_Left);
    QCOMPARE(table->currentRow(), 4);
    QTest::keyClick(map, Qt::Key_Home);
    QCOMPARE(table->currentRow(), 2);
    QTest::keyClick(map, Qt::Key_Left);  // the first block stays
    QCOMPARE(table->currentRow(), 2);
    QTest::keyClick(map, Qt::Key_Right);
    QCOMPARE(table->currentRow(), 4);
    QTest::keyClick(map, Qt::Key_End);
    QCOMPARE(table->currentRow(), 1);
    QTest::keyClick(map, Qt::Key_Down);
    QCOMPARE(table->currentRow(), 1);
    // The map keeps the focus while the panel follows.
    QVERIFY(map->hasFocus());
    // Drawn with the focus: the map's frame in the highlight colour.
    const QImage shot = map->grab().toImage();
    QCOMPARE(shot.pixelColor(1, map->height() / 2), map->palette().highlight().color());
    w_->findChild<QWidget*>("CylField")->setFocus();
    QVERIFY(map->grab().toImage().pixelColor(1, map->height() / 2) != map->palette().highlight().color());
  }

  void findingsAreReadLineByLine() {
    // Two entries that share sectors, and both active: findings to read.
    Load({Placed(0x83, 2048, 40960, true), Placed(0x07, 20480, 40960, true)});
    auto* list = Get<QListWidget>("FindingsList");
    QVERIFY(list->count() >= 2);
    list->setFocus();
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->selectedItems().size(), 1);  // the line the keyboard is on shows
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(list->item(1)->isSelected());
  }

  void everyMenuItemHasAMnemonicOfItsOwn_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("German") << "de";
  }

  void everyMenuItemHasAMnemonicOfItsOwn() {
    QFETCH(QString, language);
    UseLanguage(language.toStdString());
    if (language == "de" && GetText("&load") == "&load") QSKIP("no German catalogue built");
    WriteBytes(dir_->filePath("disk.mbr"), ImageBytes({12, 255, 63, 512}, kScattered));
    QVERIFY(OpenWindowOn(w_, dir_->path(), dir_->filePath("disk.mbr")));  // a recent file in the menu
    UseLanguage("en");
    // The letter after the one "&" of a text, lower-cased; 0 without one.
    auto mnemonic = [](const QString& text) -> QChar {
      const int at = QString(text).replace("&&", "").indexOf('&');
      return at < 0 || at + 1 >= text.size() ? QChar() : QString(text).replace("&&", "").at(at + 1).toLower();
    };
    std::function<void(const QList<QAction*>&, const QString&)> check = [&](const QList<QAction*>& actions,
                                                                            const QString& where) {
      QList<QChar> letters;
      for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QChar letter = mnemonic(a->text());
        QVERIFY2(!letter.isNull(), qPrintable(where + ": no mnemonic in \"" + a->text() + "\""));
        QVERIFY2(!letters.contains(letter), qPrintable(where + ": \"" + a->text() + "\" shares its mnemonic"));
        letters.append(letter);
        if (a->menu() != nullptr) check(a->menu()->actions(), a->text());
      }
    };
    check(w_->menuBar()->actions(), "menu bar");
  }
};

TESTKIT_QTEST_MAIN(KeyboardTest)
#include "orvane_keyboard_test.moc"
