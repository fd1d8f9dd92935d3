// The chain file beside an image (NAME.EBR, as vorstal saves it from a disk
// with logical partitions): orvane lists the logical partitions as rows 5 and
// on, draws them inside the extended entry, checks them with the table, says
// what it found of the file, and saves the chain beside the image. The disks are sparse images made with sfdisk and saved
// by vorstal through BIOS_DISKS.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "editor/orvanemain.h"
#include "editor/partitionmap.h"
#include "editor/tests/orvanetestkit.h"
#include "mbr/ebrchainfile.h"

namespace {

// 200 MiB (16 heads): a primary partition, an extended one with three logical
// partitions, and room left at the extended partition's end.
const char* const kTable =
    "label: dos\n"
    "label-id: 0x1234abcd\n"
    "start=2048, size=100000, type=83\n"
    "start=104448, size=300000, type=5\n"
    "start=106496, size=50000, type=83\n"
    "start=158720, size=60000, type=7\n"
    "start=221184, size=40000, type=82\n";

bool IsLogicalFinding(const mbr::Finding& f) {
  return f.Kind == mbr::FindingKind::LogicalOutsideExtended || f.Kind == mbr::FindingKind::ChainLeavesExtended ||
         std::any_of(f.Entries.begin(), f.Entries.end(), [](int k) { return k > 4; });
}

}  // namespace

class ChainFileTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<THauptForm> w_;
  QString Path(const QString& name) const { return dir_->filePath(name); }
  template <typename T>
  T* Get(const char* name) {
    return NamedChild<T>(*w_, name);
  }
  QString LastListed() {
    auto* list = Get<QListWidget>("FindingsList");
    return list->count() > 0 ? list->item(list->count() - 1)->text() : QString();
  }
  // The disk made by sfdisk and saved by vorstal: DISK0.MBR and DISK0.EBR.
  void SaveDisk() {
    QFile disk(Path("disk.img"));
    QVERIFY(disk.open(QIODevice::WriteOnly) && disk.resize(200LL << 20));
    disk.close();
    QVERIFY(RunOnDisk(dir_->path(), "sfdisk", {"-q", Path("disk.img")}, Path("disk.img"), kTable));
    QVERIFY(RunOnDisk(dir_->path(), qEnvironmentVariable("MBR_BIN_DIR") + "/vorstal", {"disk0"}, Path("disk.img")));
    QVERIFY(QFile::exists(Path("DISK0.EBR")));
  }

 private slots:
  void initTestCase() {
    if (!QFile::exists(qEnvironmentVariable("MBR_BIN_DIR") + "/vorstal")) QSKIP("vorstal is not built");
    if (QStandardPaths::findExecutable("sfdisk").isEmpty()) QSKIP("sfdisk is not installed");
  }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }
  void cleanup() {
    w_.reset();
    dir_.reset();
  }

  void logicalPartitionsAreDrawnCheckedAndSavedBesideTheImage() {
    SaveDisk();
    const std::vector<uint8_t> chainBytes = ReadBytes(Path("DISK0.EBR"));
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK0.MBR")));
    QVERIFY(w_->Chain());
    QCOMPARE(w_->Chain()->Records.size(), std::size_t{3});
    auto* map = Get<TPartitionMap>("PartitionMap");
    const PartitionMapModel& model = map->Model();
    QCOMPARE(model.Logical.size(), std::size_t{3});
    QCOMPARE(model.Logical[0].Number, 5);
    QCOMPARE(model.Logical[2].First, uint64_t{221184});
    QCOMPARE(map->BlockLabel(5), (QStringList{"5: Linux ext2", "24 MiB"}));
    QCOMPARE(map->BlockLabel(6), (QStringList{"6: NTFS", "29 MiB"}));
    // Inside the extended entry, below its band; its room after 7 and the
    // disk after it (406 cylinders of 16 x 63) are unallocated, each a block
    // of its own.
    const QRect extended = map->BlockRect(2);
    for (int k = 5; k <= 7; ++k) QVERIFY(extended.contains(map->BlockRect(k)));
    QVERIFY(map->BlockRect(5).top() > extended.top());
    QVERIFY(std::find(model.Free.begin(), model.Free.end(), MapSpan{261184, 404447, true}) != model.Free.end());
    QVERIFY(std::find(model.Free.begin(), model.Free.end(), MapSpan{404448, 409247, false}) != model.Free.end());
    const std::vector<QRect> free = map->FreeRects();  // the last two: inside and after
    QVERIFY(free.size() >= 2 && model.Free.back() == (MapSpan{404448, 409247, false}));
    const QRect inside = free[free.size() - 2], after = free.back();
    QVERIFY(extended.contains(inside) && inside.top() > extended.top());
    QVERIFY(after.left() >= extended.right());
    QVERIFY(model.Overlaps.empty());
    QVERIFY(map->BlockToolTip(7).contains("chain file"));
    // A click on a logical partition selects its row.
    QTest::mouseClick(map, Qt::LeftButton, {}, map->BlockRect(6).center());
    QCOMPARE(w_->CurrentPartitionNumber(), 6);
    QCOMPARE(Get<QTableWidget>("PartitionTable")->currentRow(), 6);
    QCOMPARE(Get<QTableWidget>("PartitionTable")->item(6, 8)->text(), QString("$07"));
    Get<QTableWidget>("PartitionTable")->setCurrentCell(2, 1);
    // Nothing wrong with the chain, and the list says where it came from.
    QVERIFY(std::none_of(w_->Findings().begin(), w_->Findings().end(), IsLogicalFinding));
    QVERIFY2(LastListed().startsWith("The logical partitions of DISK0.EBR are shown"), qPrintable(LastListed()));

    // Shrinking the extended entry leaves logical partitions and the chain
    // outside it: the check says so at once.
    ModalScript count;
    count.Then(EnterNumber("100000"));
    QMetaObject::invokeMethod(w_.get(), "SectorCountBtnClick");
    QVERIFY(count.Done());
    QMetaObject::invokeMethod(w_.get(), "UpdateBtnClick");
    std::vector<mbr::FindingKind> kinds;
    for (const mbr::Finding& f : w_->Findings()) kinds.push_back(f.Kind);
    QVERIFY(std::count(kinds.begin(), kinds.end(), mbr::FindingKind::LogicalOutsideExtended) == 2);  // 6 and 7
    QVERIFY(std::count(kinds.begin(), kinds.end(), mbr::FindingKind::ChainLeavesExtended) == 1);

    // Saving writes the image and its chain beside it; the loaded chain
    // file stays as it was.
    ModalScript save;
    save.Then(Answer(QMessageBox::Yes)).Then(TypeFileName("OUT.MBR"));  // the table has errors now
    w_->findChild<QAction*>("saveMBR")->trigger();
    QVERIFY(save.Done());
    QCOMPARE(ReadBytes(Path("OUT.MBR")).size(), std::size_t{520});
    QVERIFY(ReadBytes(Path("OUT.EBR")) == chainBytes);
    QVERIFY(ReadBytes(Path("DISK0.EBR")) == chainBytes);
  }

  // Logical partitions added and removed from the Edit menu, edited with the
  // panel, and "Save" (Ctrl+S) writing the loaded image and its chain file.
  void logicalPartitionsAddedRemovedAndSaved() {
    SaveDisk();
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK0.MBR")));
    auto* table = Get<QTableWidget>("PartitionTable");
    QCOMPARE(table->rowCount(), 8);  // the header, four entries, 5 to 7
    QCOMPARE(table->item(7, 0)->text(), QString("  7"));
    QVERIFY(!Get<QAction>("RemoveLogicalItem")->isEnabled());  // entry 1 is selected

    Get<QAction>("AddLogicalItem")->trigger();
    QCOMPARE(w_->CurrentPartitionNumber(), 8);
    QCOMPARE(table->rowCount(), 9);
    QCOMPARE(Get<QGroupBox>("PartBox")->title(), QString("Edit partition 8:"));
    // In the room after 7 (which ends at 261183): not every start of this
    // table is on a MiB, so its EBR begins the next track (261198) and the
    // partition one track after it.
    QCOMPARE(mbr::GetLe32(&w_->Row(8).Raw[8]), 261198u + 63);
    QCOMPARE(mbr::GetLe32(&w_->Row(8).Raw[12]), 104448u + 300000u - 261261u);
    auto* type = Get<QComboBox>("TypeCB");
    type->setEditText("$82");
    QMetaObject::invokeMethod(w_.get(), "UpdateBtnClick");
    QCOMPARE(w_->Row(8).PartType, 0x82);
    QCOMPARE(table->item(8, 8)->text(), QString("$82"));
    QVERIFY(w_->windowTitle().startsWith("*"));

    table->setCurrentCell(5, 1);
    QVERIFY(Get<QAction>("RemoveLogicalItem")->isEnabled());
    Get<QAction>("RemoveLogicalItem")->trigger();
    QCOMPARE(table->rowCount(), 8);
    QCOMPARE(w_->Row(5).PartType, 0x07);  // what was 6
    QVERIFY(!mbr::HasErrors(w_->Findings()));  // so saving asks nothing

    // Ctrl+S writes back to the loaded files; Ctrl+Shift+S is save as.
    QAction* save = Get<QAction>("SaveItem");
    QCOMPARE(save->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(Get<QAction>("saveMBR")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    save->trigger();
    QVERIFY(!w_->windowTitle().startsWith("*"));
    const auto chain = mbr::DecodeChainFile(ReadBytes(Path("DISK0.EBR")));
    QVERIFY(chain);
    const auto logical = mbr::LogicalPartitions(*chain);
    QCOMPARE(logical.size(), std::size_t{3});
    QCOMPARE(logical[0].Type, 0x07);
    QCOMPARE(logical[2].Type, 0x82);
    QVERIFY(ReadBytes(Path("DISK0.MBR")) == std::vector<uint8_t>(w_->Image().Bytes().begin(), w_->Image().Bytes().end()));

    // The open dialog offers the images vorstal writes, in any case, and all files.
    QStringList filters;
    bool caseSensitive = true;
    w_->SetFileDialogRunner([&](QFileDialog& d) {
      filters = d.nameFilters();
      caseSensitive = d.filter().testFlag(QDir::CaseSensitive);
      return QString();
    });
    w_->loadMBRClick();
    QCOMPARE(filters, (QStringList{"Saved MBRs (*.mbr *.und *.red)", "all (*)"}));
    QVERIFY(!caseSensitive);
  }

  void aChainThatOverlapsIsAnError() {
    SaveDisk();
    // Logical 6 grown into 7: its count (entry 1 of the second EBR) doubled.
    auto chain = mbr::DecodeChainFile(ReadBytes(Path("DISK0.EBR")));
    QVERIFY(chain);
    mbr::PutLe32(chain->Records[1].Sector.data() + mbr::kTableOffset + 12, 120000);
    WriteBytes(Path("DISK0.EBR"), mbr::EncodeChainFile(*chain));
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK0.MBR")));
    const auto& found = w_->Findings();
    const auto overlap = std::find_if(found.begin(), found.end(), [](const mbr::Finding& f) {
      return f.Kind == mbr::FindingKind::Overlap && f.Entries == std::vector<int>{6, 7};
    });
    QVERIFY(overlap != found.end());
    QVERIFY(!Get<TPartitionMap>("PartitionMap")->Model().Overlaps.empty());
    QVERIFY(Get<QListWidget>("FindingsList")->item(0)->text().startsWith("Error: Entries 6 and 7 share the sectors"));
  }

  void aChainFileThatIsNotThisImagesIsNotShown() {
    SaveDisk();
    // Another disk signature in the image (bytes 440 to 443 of its sector).
    std::vector<uint8_t> image = ReadBytes(Path("DISK0.MBR"));
    image[8 + 440] ^= 0xFF;
    WriteBytes(Path("DISK0.MBR"), image);
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK0.MBR")));
    QVERIFY(!w_->Chain());
    QVERIFY(Get<TPartitionMap>("PartitionMap")->Model().Logical.empty());
    QVERIFY2(w_->ChainNote().startsWith("The chain file DISK0.EBR belongs to another disk"), qPrintable(w_->ChainNote()));
    QCOMPARE(LastListed(), w_->ChainNote());
    // And a file of that name that is no chain file at all.
    WriteBytes(Path("DISK0.EBR"), std::vector<uint8_t>(100, 0x41));
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK0.MBR")));
    QCOMPARE(w_->ChainNote(), QString("DISK0.EBR beside the image is not a chain file: it is not used."));
    // Without a chain file there is nothing to say.
    QVERIFY(QFile::remove(Path("DISK0.EBR")));
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK0.MBR")));
    QVERIFY(w_->ChainNote().isEmpty());
  }
};

TESTKIT_QTEST_MAIN(ChainFileTest)
#include "orvane_chain_test.moc"
