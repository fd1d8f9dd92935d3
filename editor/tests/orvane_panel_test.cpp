// The edit panel of the main window: selecting rows, the type box, the active-flag
// rules, the address arithmetic through the number dialogs, and "Update table".
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "editor/orvanemain.h"
#include "support/translatecomponent.h"
#include "editor/tests/orvanetestkit.h"
#include "testkit/timefactor.h"

namespace {

const mbr::EntryBytes kNtfs = Entry({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x00, 0x50, 0xC3, 0x00});
// Cylinder 1, head 0, sector 1 to cylinder 16, head 15, sector 63 under 255 x 63.
const mbr::EntryBytes kUnlisted = Entry({0x00, 0x00, 0x01, 0x01, 0x1C, 0x0F, 0x3F, 0x10, 0xC1, 0x3E, 0, 0, 0x3F, 0xB1, 0x03, 0});
const mbr::EntryBytes kUnknownFF = Entry({0x00, 0x00, 0x01, 0x20, 0xFF, 0x0F, 0x3F, 0x30, 0, 0, 0, 0, 0, 0, 0, 0});

}  // namespace

class PanelTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<THauptForm> w_;

  template <typename T>
  T* Get(const char* name) {
    return NamedChild<T>(*w_, name);
  }
  QString HexLine(int k) { return Get<QPlainTextEdit>("PartHex")->toPlainText().split('\n')[k - 1]; }
  QString Cell(int r, int c) { return Get<QTableWidget>("PartitionTable")->item(r, c)->text(); }
  void SelectRow(int k, int column = 3) {
    auto* t = Get<QTableWidget>("PartitionTable");
    const QRect cell = t->visualRect(t->model()->index(k, column));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void SetField(const char* name, const QString& text) { Get<QLineEdit>(name)->setText(text); }
  QString Field(const char* name) { return Get<QLineEdit>(name)->text(); }
  void Update() { Get<QPushButton>("UpdateBtn")->click(); }

  // Opens a window on an image with these entries.
  void Load(const mbr::DiskGeometry& g, const std::vector<mbr::EntryBytes>& entries) {
    WriteBytes(dir_->filePath("disk.mbr"), ImageBytes(g, entries));
    QVERIFY(OpenWindowOn(w_, dir_->path(), dir_->filePath("disk.mbr")));
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get(), testkit::ScaledMs(5000)));
  }

  // Runs "Update table" expecting one error box; returns its text.
  QString UpdateWithError() {
    ModalScript box;
    box.Then(PressOk());
    Update();
    return box.Done() ? box.Seen()[0].text : QString("(no box)");
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }
  void cleanup() {
    w_.reset();
    dir_.reset();
  }

  void selectingARowLoadsThePanel() {
    Load({5000, 255, 63, 512}, {kNtfs, kUnlisted});
    QCOMPARE(Get<QGroupBox>("PartBox")->title(), QString("Edit partition 1:"));
    QVERIFY(Get<QCheckBox>("ActiveCB")->isChecked());
    QCOMPARE(Field("EndCylEdit"), QString("796"));
    QCOMPARE(Field("StartSect"), QString("$0000003F"));
    QCOMPARE(Field("SectCount"), QString("$00C35000"));
    QCOMPARE(Get<QComboBox>("TypeCB")->currentText(), QString("$07 - NTFS"));
    SelectRow(2);
    QCOMPARE(w_->CurrentPartitionNumber(), 2);
    QCOMPARE(Get<QGroupBox>("PartBox")->title(), QString("Edit partition 2:"));
    QVERIFY(Get<QLineEdit>("StCylEdit")->hasFocus());
    // Another cell of the current row keeps what the panel holds; another row
    // loads its own entry and drops the unconfirmed edit.
    SetField("EndHeadEdit", "7");
    SelectRow(2, 7);
    QCOMPARE(Field("EndHeadEdit"), QString("7"));
    SelectRow(1);
    SelectRow(2);
    QCOMPARE(Field("EndHeadEdit"), QString("15"));
    // The header row cannot be selected.
    SelectRow(0);
    QCOMPARE(w_->CurrentPartitionNumber(), 2);
    QCOMPARE(Get<QTableWidget>("PartitionTable")->currentRow(), 2);
  }

  void tabOrderOfThePanel() {
    Load({5000, 255, 63, 512}, {kNtfs});
    // The fields as they stand: the six addresses in their order, start and
    // end, then the first sector and the count with their "..." buttons and
    // the update button.
    const QStringList want = {"ActiveCB", "StCylEdit", "StHeadEdit", "StSectorEdit", "EndCylEdit",
                              "EndHeadEdit", "EndSectorEdit", "TypeCB", "StartSect", "StartSectorBtn",
                              "SectCount", "SectorCountBtn", "UpdateBtn"};
    QStringList got;
    QWidget* w = Get<QWidget>("ActiveCB");
    auto* box = Get<QGroupBox>("PartBox");
    while (got.size() < want.size()) {
      if (box->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() &&
          !got.contains(w->objectName())) {
        got.append(w->objectName());
      }
      w = w->nextInFocusChain();
      if (w == Get<QWidget>("ActiveCB")) break;
    }
    QCOMPARE(got, want);
  }

  void unlistedTypeTakesTheLastItem() {
    Load({5000, 255, 63, 512}, {kNtfs, kUnlisted, kUnknownFF});
    auto* type = Get<QComboBox>("TypeCB");
    SelectRow(2);
    QCOMPARE(type->currentIndex(), type->count() - 1);
    QCOMPARE(type->itemText(type->count() - 1), QString("$1C - unknown"));
    SelectRow(1);  // a listed type leaves the last item alone
    QCOMPARE(type->currentText(), QString("$07 - NTFS"));
    QCOMPARE(type->itemText(type->count() - 1), QString("$1C - unknown"));
    SelectRow(3);
    QCOMPARE(type->currentIndex(), type->count() - 1);
    QCOMPARE(type->itemText(type->count() - 1), QString("$FF - unknown"));
  }

  // The first sector and the count in decimal and in MiB or GiB below the
  // hex fields, and sizes with a unit in the two number dialogs, in sectors
  // of the image's size.
  void sizesForPeople() {
    Load({5000, 255, 63, 512}, {kNtfs});  // 12,800,000 sectors
    auto* size = Get<QLabel>("SectorInfo");
    QCOMPARE(size->text(), "first sector 63 (at " + UiLocale().toString(0.03, 'f', 2) + " MiB), 12800000 sectors (" +
                               UiLocale().toString(6.1, 'f', 1) + " GiB)");
    QVERIFY(size->y() > Get<QWidget>("SectCount")->geometry().bottom());
    QVERIFY(size->x() >= Get<QWidget>("StartSect")->x());
    QVERIFY(Get<QGroupBox>("PartBox")->rect().contains(size->geometry()));
    QVERIFY2(size->fontMetrics().horizontalAdvance(size->text()) <= size->width(), qPrintable(size->text()));
    QCOMPARE(size->toolTip(), QString("12800000 sectors of 512 bytes"));

    ModalScript start;
    start.Then(EnterNumber("1M"));
    Get<QAbstractButton>("StartSectorBtn")->click();
    QVERIFY(start.Done());
    QCOMPARE(Field("StartSect"), QString("$00000800"));
    ModalScript count;
    count.Then(EnterNumber("100M"));
    Get<QAbstractButton>("SectorCountBtn")->click();
    QVERIFY(count.Done());
    QCOMPARE(Field("SectCount"), QString("$00032000"));
    QCOMPARE(size->text(), "first sector 2048 (at " + UiLocale().toString(1.0, 'f', 1) + " MiB), 204800 sectors (100 MiB)");
    Update();
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[8]), 2048u);

    // An unreadable text is answered with the forms that are accepted.
    QString error;
    ModalScript bad;
    bad.Then([&error](QWidget* dialog) {
      // The error box opens inside OK's click: a script of its own answers it.
      ModalScript box;
      box.Then(PressOk());
      EnterNumber("100MB")(dialog);
      if (box.Done()) error = box.Seen()[0].text;
      static_cast<QDialog*>(dialog)->reject();
    });
    Get<QAbstractButton>("StartSectorBtn")->click();
    QVERIFY(bad.Done());
    QVERIFY2(error.contains("512K, 100M or 2G"), qPrintable(error));
    QCOMPARE(Field("StartSect"), QString("$00000800"));

    // On an image of 4096-byte sectors a size is reckoned in those.
    Load({5000, 255, 63, 4096}, {kNtfs});
    ModalScript big;
    big.Then(EnterNumber("2G"));
    Get<QAbstractButton>("SectorCountBtn")->click();
    QVERIFY(big.Done());
    QCOMPARE(Field("SectCount"), QString("$00080000"));
    QVERIFY(Get<QLabel>("SectorInfo")->text().endsWith(QString("(2.0 GiB)").replace('.', UiLocale().decimalPoint())));
  }

  void typingAHexCodeSelectsItsType() {
    Load({5000, 255, 63, 512}, {kNtfs});
    auto* type = Get<QComboBox>("TypeCB");
    type->lineEdit()->setFocus();
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "8e");
    QCOMPARE(type->currentText(), QString("$8E - Linux LVM"));
    QCOMPARE(type->currentIndex(), 15);
    Update();
    QCOMPARE(w_->Row(1).Raw[4], uint8_t{0x8E});
    QCOMPARE(Cell(1, 8), QString("$8E"));
    // Typing on after a code that named an item gives the typed number back:
    // "016" is the decimal 16 of the design.
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "016");
    QCOMPARE(type->currentText(), QString("016"));
    Update();
    QCOMPARE(w_->Row(1).Raw[4], uint8_t{0x10});
    // A code that no item holds stays as typed.
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "1c");
    QCOMPARE(type->currentText(), QString("1c"));
  }

  void typeTexts() {
    Load({5000, 255, 63, 512}, {kNtfs});
    auto* type = Get<QComboBox>("TypeCB");
    type->setEditText("$1C x");
    Update();
    QCOMPARE(Cell(1, 8), QString("$1C"));
    QCOMPARE(w_->Row(1).Raw[4], uint8_t{0x1C});
    type->setEditText("28");
    Update();
    QCOMPARE(w_->Row(1).Raw[4], uint8_t{28});

    const mbr::PartitionRow before = w_->Row(1);
    const QString hex = HexLine(1);
    SetField("EndHeadEdit", "7");  // a pending edit that the refused update must not take
    type->setEditText("abc");
    QCOMPARE(UpdateWithError(), QString("Illegal type value"));
    QVERIFY(w_->Row(1) == before);
    QCOMPARE(HexLine(1), hex);
    QCOMPARE(type->currentText(), QString("abc"));
  }

  void activeFlagRules() {
    const auto second = Entry({0x00, 0x00, 0x01, 0x01, 0x0B, 0x0F, 0x3F, 0x10});
    const auto third = Entry({0x01, 0x00, 0x01, 0x20, 0x83, 0x0F, 0x3F, 0x30});
    Load({5000, 255, 63, 512}, {kNtfs, second, third});
    // Checking entry 2 clears entry 1 and every other flag.
    SelectRow(2);
    Get<QCheckBox>("ActiveCB")->setChecked(true);
    Update();
    QCOMPARE(Cell(1, 1), QString());
    QVERIFY(HexLine(1).startsWith("Partition 1: 00 01 01 00 07"));
    QCOMPARE(Cell(2, 1), QString("A"));
    QVERIFY(HexLine(2).startsWith("Partition 2: 80"));
    QVERIFY(HexLine(3).startsWith("Partition 3: 00"));  // the 0x01 indicator went too

    // Types that may not be active lose the flag; the others keep theirs.
    for (const char* t : {"$0C - FAT 32 (<2TB,LBA)", "$05 - ext. DOS (<2GB)", "268"}) {
      SelectRow(3);
      Get<QComboBox>("TypeCB")->setEditText(t);
      Get<QCheckBox>("ActiveCB")->setChecked(true);
      Update();
      QVERIFY2(!Get<QCheckBox>("ActiveCB")->isChecked(), t);
      QVERIFY2(HexLine(3).startsWith("Partition 3: 00"), t);
      QCOMPARE(Cell(2, 1), QString("A"));
      SelectRow(2);
    }
    QCOMPARE(w_->Row(3).Raw[4], uint8_t{0x0C});  // 268 is stored as its low 8 bits
  }

  void addressesThroughTheNumberDialogs() {
    Load({5000, 255, 63, 512}, {kNtfs, {}});
    SelectRow(2);
    ModalScript dialogs;
    dialogs.Then(EnterNumber("63")).Then(EnterNumber("$C35000"));
    Get<QAbstractButton>("StartSectorBtn")->click();
    Get<QAbstractButton>("SectorCountBtn")->click();
    QVERIFY(dialogs.Done());
    QCOMPARE(dialogs.Seen()[0].title, QString("2. Partition"));
    QCOMPARE(dialogs.Seen()[0].objectName, QString("InputNumberDialog"));
    const QStringList want = {"0", "1", "1", "796", "195", "38"};
    const char* fields[] = {"StCylEdit", "StHeadEdit", "StSectorEdit", "EndCylEdit", "EndHeadEdit", "EndSectorEdit"};
    for (int i = 0; i < 6; ++i) QCOMPARE(Field(fields[i]), want[i]);

    // 80,000,000 sectors reach past cylinder 1023: the end is the disk's last
    // cylinder, and the update stores the count that reaches it.
    ModalScript count;
    count.Then(EnterNumber("80000000"));
    Get<QAbstractButton>("SectorCountBtn")->click();
    QVERIFY(count.Done());
    QCOMPARE(Field("EndCylEdit"), QString("4999"));
    QCOMPARE(Field("EndHeadEdit"), QString("197"));
    QCOMPARE(Field("EndSectorEdit"), QString("17"));
    Get<QComboBox>("TypeCB")->setCurrentIndex(5);  // "$07 - NTFS"
    Update();
    const auto raw = w_->Row(2).Raw;
    QCOMPARE(mbr::GetLe32(&raw[8]), 63u);
    QCOMPARE(mbr::GetLe32(&raw[12]), 80'321'300u);
    QVERIFY(HexLine(2).startsWith("Partition 2: 00 01 01 00 07 FE FF FF"));
    QCOMPARE(Cell(2, 5), QString("4999"));

    // A cancelled dialog changes nothing.
    ModalScript cancel;
    cancel.Then(CancelDialog());
    Get<QAbstractButton>("StartSectorBtn")->click();
    QVERIFY(cancel.Done());
    QCOMPARE(Field("StartSect"), QString("$0000003F"));
  }

  void updateComputesTheSectorsFromTheAddresses() {
    // Entry 1's CHS bytes (0/1/1 .. 9/254/63) give other sectors than its LBA
    // fields (4096, 5): it is shown from the LBA fields, with a line that
    // says why, and an update without an edit keeps them exactly.
    const auto odd = Entry({0x00, 0x01, 0x01, 0x00, 0x06, 0xFE, 0x3F, 0x09, 0x00, 0x10, 0, 0, 0x05, 0, 0, 0});
    Load({1000, 255, 63, 512}, {odd});
    QCOMPARE(Field("StartSect"), QString("$00001000"));
    QCOMPARE(Field("SectCount"), QString("$00000005"));
    QCOMPARE(Field("StHeadEdit"), QString("65"));
    QCOMPARE(Field("StSectorEdit"), QString("2"));
    QCOMPARE(Field("EndSectorEdit"), QString("6"));
    auto* note = Get<QLabel>("GeometryNote");
    QVERIFY(note->isVisible());
    QVERIFY(note->text().contains("another geometry"));
    QVERIFY(note->toolTip().contains("rewrites them for this one"));
    QVERIFY2(note->heightForWidth(note->width()) <= note->height(), "the note is cut");
    Update();
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[8]), 4096u);
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[12]), 5u);
    QVERIFY(HexLine(1).startsWith("Partition 1: 00 41 02 00 06 41 06 00"));
    QVERIFY(!Get<QLabel>("GeometryNote")->isVisible());

    // An edit of an address field computes the sectors from the addresses.
    SetField("StHeadEdit", "1");
    SetField("StSectorEdit", "1");
    SetField("EndCylEdit", "9");
    SetField("EndHeadEdit", "254");
    SetField("EndSectorEdit", "63");
    Update();
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[8]), 63u);
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[12]), 10u * 255 * 63 - 63);

    // An end cylinder of 1023 means the last cylinder only on disks beyond it.
    SetField("EndCylEdit", "1023");
    Update();
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[12]), 1024u * 255 * 63 - 63);

    // A start sector of 0 gives first sector 0 and count 0, and is stored.
    SetField("StSectorEdit", "0");
    Update();
    QCOMPARE(Field("StartSect"), QString("$00000000"));
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[8]), 0u);
    QCOMPARE(mbr::GetLe32(&w_->Row(1).Raw[12]), 0u);
  }

  void farCylinderStaysBeyondChs() {
    // One head, one sector, no cylinder count: the end cylinder of 4,294,967,293
    // does not fit the field and must not wrap round to a small one.
    Load({0, 1, 1, 512}, {kNtfs, {}});
    SelectRow(2);
    ModalScript dialogs;
    dialogs.Then(EnterNumber("$7FFFFFFF")).Then(EnterNumber("$7FFFFFFF"));
    Get<QAbstractButton>("StartSectorBtn")->click();
    Get<QAbstractButton>("SectorCountBtn")->click();
    QVERIFY(dialogs.Done());
    QCOMPARE(Field("StCylEdit"), QString("2147483647"));
    QCOMPARE(Field("EndCylEdit"), QString("2147483647"));
    Get<QComboBox>("TypeCB")->setCurrentIndex(5);
    Update();
    QVERIFY2(HexLine(2).startsWith("Partition 2: 00 FE FF FF 07 FE FF FF"), qPrintable(HexLine(2)));
  }

  void zeroHeadsNeverStopTheProgram() {
    // Cylinder 1023 in both addresses with no heads: shown as the bytes hold it.
    Load({1000, 0, 63, 512}, {kNtfs});
    QCOMPARE(Cell(1, 5), QString("1023"));
    Update();  // no division: the products are 0
    QVERIFY(HexLine(1).startsWith("Partition 1: 80"));
    // The dialogs cannot turn sectors into addresses: said so, nothing changes.
    const QString start = Field("StartSect");
    ModalScript box;
    box.Then(PressOk());
    Get<QAbstractButton>("StartSectorBtn")->click();
    QVERIFY(box.Done());
    QCOMPARE(box.Seen()[0].className, QString("QMessageBox"));
    QVERIFY(box.Seen()[0].text.contains("0 heads"));
    QCOMPARE(Field("StartSect"), start);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PanelTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_panel_test.moc"
