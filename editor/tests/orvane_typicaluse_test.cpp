// The typical use, end to end: vorstal saves the MBR of a disk made with sfdisk,
// orvane edits entry 2 and saves the image, vorstal restores it, and sfdisk sees
// the edited entry. The disk is a sparse image file reached through BIOS_DISKS.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "editor/orvanemain.h"
#include "editor/tests/orvanetestkit.h"

class TypicalUseTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;

  // Runs a program in the scratch folder with the disk image as BIOS disk 0.
  std::optional<QString> Run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    return RunOnDisk(dir_->path(), program, args, dir_->filePath("disk.img"), input);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }

  void editedEntryReachesTheDisk() {
    const QString vorstal = qEnvironmentVariable("MBR_BIN_DIR") + "/vorstal";
    if (!QFile::exists(vorstal)) QSKIP("vorstal is not built");
    if (QStandardPaths::findExecutable("sfdisk").isEmpty()) QSKIP("sfdisk is not installed");

    // 9 GiB, so the BIOS reports 255 heads and 63 sectors.
    QFile disk(dir_->filePath("disk.img"));
    QVERIFY(disk.open(QIODevice::WriteOnly));
    QVERIFY(disk.resize(9LL << 30));
    disk.close();
    QVERIFY(Run("sfdisk", {"-q", dir_->filePath("disk.img")},
                "label: dos\nstart=2048, size=409600, type=b, bootable\nstart=411648, size=2048000, type=83\n"));
    QVERIFY(Run(vorstal, {"disk0"}));

    ModalScript open;
    open.Then(OpenFile(dir_->filePath("DISK0.MBR")));
    THauptForm w(dir_->path().toStdString());
    w.show();
    QTRY_COMPARE(w.CurrentPartitionNumber(), 1);
    const mbr::DiskGeometry g = w.Image().Geometry();
    QCOMPARE(g.Heads, uint16_t{255});
    QCOMPARE(g.SectorsPerTrack, uint16_t{63});
    QCOMPARE(g.Cylinders, uint16_t{1174});  // 18,874,368 sectors / (255 × 63)

    auto* table = w.findChild<QTableWidget*>("PartitionTable");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 3)).center());
    QCOMPARE(w.CurrentPartitionNumber(), 2);
    auto* type = w.findChild<QComboBox*>("TypeCB");
    type->setCurrentIndex(type->findText("$07 - NTFS"));
    // Up to the disk's last cylinder, 1173 (last sector 18,860,309): beyond what
    // CHS holds, so the end's CHS bytes become FE FF FF.
    ModalScript numbers;
    numbers.Then(EnterNumber("411648")).Then(EnterNumber("18448662"));
    w.findChild<QAbstractButton*>("StartSectorBtn")->click();
    w.findChild<QAbstractButton*>("SectorCountBtn")->click();
    QVERIFY(numbers.Done());
    w.findChild<QPushButton*>("UpdateBtn")->click();
    const auto raw = w.Row(2).Raw;
    QCOMPARE(raw[4], uint8_t{0x07});
    QCOMPARE(raw[5], uint8_t{0xFE});
    QCOMPARE(raw[6], uint8_t{0xFF});
    QCOMPARE(raw[7], uint8_t{0xFF});

    ModalScript save;
    save.Then(TypeFileName("DISK0.MBR"));  // replaced in place, as vorstal names it
    w.findChild<QAction*>("saveMBR")->trigger();
    QVERIFY(save.Done());

    QVERIFY(Run(vorstal, {"disk0", "/restore"}, "y"));
    const QString dump = Run("sfdisk", {"--dump", dir_->filePath("disk.img")}).value_or(QString());
    QVERIFY2(dump.contains("disk.img2 : start=      411648, size=    18448662, type=7"), qPrintable(dump));
    QVERIFY2(dump.contains("disk.img1 : start=        2048, size=      409600, type=b, bootable"), qPrintable(dump));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TypicalUseTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_typicaluse_test.moc"
