// The table check in the main window: the findings and the marked rows, the
// partition map, and the question before a table with errors is saved.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "editor/findingsview.h"
#include "support/gettext.h"
#include "support/gnugettextinit.h"
#include "editor/orvanemain.h"
#include "editor/tests/orvanetestkit.h"
#include "editor/partitionmap.h"

namespace {

// Checks that a faulty partition table is reported alike in the findings list, the row colours,
// the tool tips and the map, and that errors, unlike warnings, make saving ask first. Each test
// writes an MBR image into a fresh folder, opens the main window on it through Load, then works
// the widgets and compares what they show. Load has to come before the accessors, which look
// widgets up in the current window. Dialog answers are queued before the action that opens the
// dialog.
constexpr uint32_t kCylinder = 255 * 63;
// 12 × 255 × 63 = 192780 sectors, so the last sector of the layout below, 204799, lies in the
// partial cylinder behind them. The tests expect no finding for that.
const mbr::DiskGeometry kDisk{12, 255, 63, 512};  // a 100 MiB disk as vorstal saves it

// sfdisk's layout of 20 MiB Linux, 30 MiB NTFS (active) and an extended
// partition to the end; entry 1 grown by 4096 sectors into entry 2.
const std::vector<mbr::EntryBytes> kOverlap = {Placed(0x83, 2048, 40960 + 4096), Placed(0x07, 43008, 61440, true),
                                               Placed(0x05, 104448, 100352)};

}  // namespace

class TableCheckTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<THauptForm> w_;

  // The pointers belong to the window in w_; after another Load they are fetched again, as
  // germanFindingsAndMap does.
  template <typename T>
  T* Get(const char* name) {
    return NamedChild<T>(*w_, name);
  }
  // Row 0 holds the headings, so entry k of the partition table is row k.
  QTableWidgetItem* Cell(int r, int c) { return Get<QTableWidget>("PartitionTable")->item(r, c); }
  QStringList ListedFindings() {
    QStringList lines;
    auto* list = Get<QListWidget>("FindingsList");
    for (int i = 0; i < list->count(); ++i) lines.append(list->item(i)->text());
    return lines;
  }
  // Samples two cells, as column 0 has a shade of its own. Only the colour is compared, not the
  // brush style, so unmarked cells are tested for Qt::NoBrush instead.
  bool RowMarked(int k, mbr::Severity severity) {
    return Cell(k, 0)->background().color() == FindingColour(severity, true) &&
           Cell(k, 5)->background().color() == FindingColour(severity, false);
  }

  void Load(const mbr::DiskGeometry& g, const std::vector<mbr::EntryBytes>& entries) {
    // Every Load overwrites the same disk.mbr; savingATableWithErrorsAsksFirst compares its saved
    // copy with it.
    WriteBytes(dir_->filePath("disk.mbr"), ImageBytes(g, entries));
    QVERIFY(OpenWindowOn(w_, dir_->path(), dir_->filePath("disk.mbr")));
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }
  void cleanup() {
    // The window goes before its folder, because its end writes the settings file there. The
    // language is set back for the tests after germanFindingsAndMap.
    w_.reset();
    UseLanguage("en");
    dir_.reset();
  }

  void overlapMarksBothRowsAndTheMapUntilFixed() {
    Load(kDisk, kOverlap);
    // Entry 1 ends at 2048 + 45056 - 1 = 47103 and entry 2 starts at 43008, which makes 4096
    // shared sectors. Entry 3 starts right behind entry 2 at 104448 and gets no finding.
    QCOMPARE(ListedFindings(),
             QStringList{"Error: Entries 1 and 2 share the sectors 43008 to 47103, so writing to one of them destroys "
                         "data of the other."});
    QVERIFY(RowMarked(1, mbr::Severity::Error));
    QVERIFY(RowMarked(2, mbr::Severity::Error));
    QCOMPARE(Cell(3, 0)->background(), Get<QTableWidget>("PartitionTable")->palette().button());
    QCOMPARE(Cell(3, 5)->background().style(), Qt::NoBrush);
    QVERIFY(Cell(2, 3)->toolTip().contains("share the sectors 43008 to 47103"));

    // The map: three blocks, the shared sectors inside both, drawn in the warning colour.
    auto* map = Get<TPartitionMap>("PartitionMap");
    QCOMPARE(map->Model().Blocks.size(), std::size_t{3});
    const std::vector<QRect> shared = map->OverlapRects();
    QCOMPARE(shared.size(), std::size_t{1});
    QVERIFY(map->BlockRect(1).contains(shared[0].center()));
    QVERIFY(map->BlockRect(2).contains(shared[0].center()));
    const QImage shot = map->grab().toImage();
    int warning = 0;
    // Counts exact matches along the middle row. One is enough, so a pattern or text drawn over
    // the shared sectors does not fail the test.
    for (int x = shared[0].left(); x <= shared[0].right(); ++x)
      warning += shot.pixelColor(x, shared[0].center().y()) == TPartitionMap::OverlapColour();
    QVERIFY2(warning > 0, "the shared sectors are not in the warning colour");
    QCOMPARE(map->BlockLabel(2), (QStringList{"2: NTFS", "30 MiB"}));
    QCOMPARE(map->Selected(), 1);

    // Entry 1 back to its own 40 960 sectors: end 2/172/42, then "Update table".
    Get<QLineEdit>("EndHeadEdit")->setText("172");
    // The grown end 47103 is 2/237/43, so the cylinder field can stay. The new end is (2 × 255 +
    // 172) × 63 + 42 - 1 = 43007, the sector before entry 2.
    Get<QLineEdit>("EndSectorEdit")->setText("42");
    Get<QPushButton>("UpdateBtn")->click();
    QCOMPARE(w_->Row(1).Raw[12], uint8_t{0x00});  // 40 960 = $A000
    QCOMPARE(w_->Row(1).Raw[13], uint8_t{0xA0});
    QVERIFY(w_->Findings().empty());
    QCOMPARE(ListedFindings(), QStringList{"No findings: nothing in the partition table looks wrong."});
    QCOMPARE(Cell(1, 5)->background().style(), Qt::NoBrush);
    QVERIFY(Cell(2, 0)->toolTip().isEmpty());
    QVERIFY(map->OverlapRects().empty());
    // QRect::right() is the last pixel inside, so the two blocks may not share even one column.
    QVERIFY(map->BlockRect(1).right() < map->BlockRect(2).left());
  }

  void savingATableWithErrorsAsksFirst() {
    Load(kDisk, kOverlap);
    // "No": nothing is written, no file dialog opens.
    ModalScript no;
    // Queued first, because the message box is answered while trigger() is still running.
    no.Then(Answer(QMessageBox::No));
    Get<QAction>("saveMBR")->trigger();
    QVERIFY(no.Done());
    QCOMPARE(no.Seen().size(), std::size_t{1});
    QCOMPARE(no.Seen()[0].title, QString("Confirm"));
    QCOMPARE(no.Seen()[0].text,
             QString("The partition table has errors:\n\nError: Entries 1 and 2 share the sectors 43008 to 47103, "
                     "so writing to one of them destroys data of the other.\n\nSave it anyway?"));
    // Lets the event loop run, so that a file dialog opened with a delay would be noticed.
    QTest::qWait(100);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!QFile::exists(dir_->filePath("copy.mbr")));

    // "Yes": the file dialog, then the table as it is.
    ModalScript yes;
    yes.Then(Answer(QMessageBox::Yes)).Then(TypeFileName("copy"));
    Get<QAction>("saveMBR")->trigger();
    QVERIFY(yes.Done());
    QCOMPARE(ReadBytes(dir_->filePath("copy.mbr")), ReadBytes(dir_->filePath("disk.mbr")));

    // A warning alone asks nothing: an end beyond the header's cylinders.
    Load(mbr::DiskGeometry{4, 255, 63, 512}, {Placed(0x83, 2048, 10 * kCylinder, true)});
    // The entry ends at 2048 + 160650 - 1 = 162697, past the 4 × 16065 = 64260 sectors of the
    // header.
    QCOMPARE(w_->Findings().size(), std::size_t{1});
    QVERIFY(RowMarked(1, mbr::Severity::Warning));
    ModalScript save;
    save.Then(TypeFileName("warned"));
    Get<QAction>("saveMBR")->trigger();
    QVERIFY(save.Done());
    // The first dialog seen is the file dialog, so no question came before it.
    QCOMPARE(save.Seen()[0].title, QString("Save MBR to file"));
    QVERIFY(QFile::exists(dir_->filePath("warned.mbr")));
  }

  void clickingABlockSelectsItsRow() {
    Load(kDisk, kOverlap);
    auto* map = Get<TPartitionMap>("PartitionMap");
    QTest::mouseClick(map, Qt::LeftButton, {}, map->BlockRect(3).center());
    QCOMPARE(w_->CurrentPartitionNumber(), 3);
    QCOMPARE(Get<QTableWidget>("PartitionTable")->currentRow(), 3);
    QCOMPARE(Get<QGroupBox>("PartBox")->title(), QString("Edit partition 3:"));
    QCOMPARE(map->Selected(), 3);
    // In shared sectors each click takes the next entry there.
    const QPoint shared = map->OverlapRects()[0].center();
    // The selected entry 3 does not lie here, so the first click takes entry 1 and the second goes
    // on to 2.
    QTest::mouseClick(map, Qt::LeftButton, {}, shared);
    QCOMPARE(w_->CurrentPartitionNumber(), 1);
    QTest::mouseClick(map, Qt::LeftButton, {}, shared);
    QCOMPARE(w_->CurrentPartitionNumber(), 2);
    // Free space selects nothing; the table's selection moves the highlight.
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(3, map->height() / 2));  // the first MiB
    QCOMPARE(w_->CurrentPartitionNumber(), 2);
    // Row 4 is an empty entry without a block; the map still takes it as its selection.
    Get<QTableWidget>("PartitionTable")->setCurrentCell(4, 1);
    QCOMPARE(map->Selected(), 4);
  }

  void mapAndFindingsBelowThePanelInTheGrownWindow() {
    Load(kDisk, kOverlap);
    QWidget* client = w_->centralWidget();
    auto* map = Get<TPartitionMap>("PartitionMap");
    auto* check = Get<QGroupBox>("CheckBox");
    const QRect panel = Get<QGroupBox>("PartBox")->geometry();
    QVERIFY(map->geometry().top() > panel.bottom());
    QVERIFY(check->geometry().top() > map->geometry().bottom());
    QVERIFY(client->rect().contains(check->geometry()));
    QCOMPARE(map->width(), panel.width());
    // Direct children share the client's coordinates; nested widgets are placed relative to their
    // own parents and could not be compared.
    for (QWidget* c : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (c == map || c == check) continue;
      QVERIFY2(!c->geometry().intersects(map->geometry()) && !c->geometry().intersects(check->geometry()),
               qPrintable(c->objectName()));
    }
  }

  void germanFindingsAndMap() {
    // Comes before Load, so that the window is built with the German texts.
    SetupLanguages("", {"de", "en"}, {"/lang:de"});
    // GetText hands back the message itself when it has no translation.
    if (GetText("&load") == "&load") QSKIP("no German catalogue built");
    Load(kDisk, kOverlap);
    QCOMPARE(Get<QGroupBox>("CheckBox")->title(), QString::fromUtf8("Prüfung der Tabelle:"));
    QCOMPARE(ListedFindings(),
             QStringList{QString::fromUtf8("Fehler: Die Einträge 1 und 2 teilen sich die Sektoren 43008 bis 47103, "
                                           "daher zerstört Schreiben in den einen Daten des anderen.")});
    auto* map = Get<TPartitionMap>("PartitionMap");
    // 100352 / 2048 = 49 MiB; the grown entry 1 has 45056 / 2048 = 22 MiB.
    QCOMPARE(map->BlockLabel(3), (QStringList{"3: erw. DOS (<2GB)", "49 MiB"}));
    QCOMPARE(map->BlockLabel(1), (QStringList{"1: Linux ext2", "22 MiB"}));
    Get<QLineEdit>("EndHeadEdit")->setText("172");
    Get<QLineEdit>("EndSectorEdit")->setText("42");
    Get<QPushButton>("UpdateBtn")->click();
    QCOMPARE(ListedFindings(), QStringList{QString::fromUtf8("Keine Befunde: an der Partitionstabelle fällt nichts auf.")});
    // A size with a decimal, as German writes it.
    Load(kDisk, {Placed(0x83, 2048, 3 * 2048 + 1024, true)});
    map = Get<TPartitionMap>("PartitionMap");
    // 7168 sectors / 2048 = 3.5 MiB.
    QCOMPARE(map->BlockLabel(1)[1], QString("3,5 MiB"));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TableCheckTest test;
  // Runs each private slot as a test, with init and cleanup around it; a failure makes the exit
  // code nonzero.
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_tablecheck_test.moc"
