// The GUID partition table beside an image (NAME.GPT, as vorstal saves it
// from a GPT disk): orvane shows its partitions read-only in a map and a list
// below the partition map, its findings among the table check's, in English
// and German, and what it found of the file; the image alone stays what it
// edits. The disk is a sparse image partitioned by sgdisk and saved by vorstal
// through BIOS_DISKS.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "editor/orvanemain.h"
#include "editor/partitionmap.h"
#include "editor/tests/orvanetestkit.h"
#include "mbr/gptfile.h"
#include "support/gettext.h"

class GptFileTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<THauptForm> w_;
  QString Path(const QString& name) const { return dir_->filePath(name); }
  template <typename T>
  T* Get(const char* name) {
    return NamedChild<T>(*w_, name);
  }
  QStringList Listed() {
    QStringList lines;
    auto* list = Get<QListWidget>("FindingsList");
    for (int i = 0; i < list->count(); ++i) lines.append(list->item(i)->text());
    return lines;
  }
  // 64 MiB partitioned by sgdisk, saved by vorstal: DISK.MBR and DISK.GPT.
  void SaveDisk() {
    QFile disk(Path("disk.img"));
    QVERIFY(disk.open(QIODevice::WriteOnly) && disk.resize(64LL << 20));
    disk.close();
    QVERIFY(RunOnDisk(dir_->path(), QStandardPaths::findExecutable("sgdisk", {"/usr/sbin", "/sbin"}),
                      {"-n1:0:+1M", "-t1:ef02", "-c1:bios", "-n2:0:+8M", "-t2:ef00", "-c2:EFI", "-n3:0:0", "-t3:8300",
                       "-c3:root", Path("disk.img")},
                      Path("disk.img")));
    QVERIFY(RunOnDisk(dir_->path(), qEnvironmentVariable("MBR_BIN_DIR") + "/vorstal", {"disk"}, Path("disk.img")));
    QVERIFY(QFile::exists(Path("DISK.GPT")));
  }

 private slots:
  void initTestCase() {
    if (!QFile::exists(qEnvironmentVariable("MBR_BIN_DIR") + "/vorstal")) QSKIP("vorstal is not built");
    if (QStandardPaths::findExecutable("sgdisk", {"/usr/sbin", "/sbin"}).isEmpty()) QSKIP("sgdisk is not installed");
  }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }
  void cleanup() {
    w_.reset();
    dir_.reset();
    UseLanguage("en");
  }

  void thePartitionsAreShownReadOnlyBelowTheMap() {
    SaveDisk();
    const std::vector<uint8_t> gptBytes = ReadBytes(Path("DISK.GPT"));
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK.MBR")));
    auto* box = Get<QGroupBox>("GptBox");
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QString("GUID partition table of DISK.GPT (read-only):"));
    // The list: number, first and last sector, size, type, name.
    auto* table = Get<QTableWidget>("GptTable");
    QCOMPARE(table->rowCount(), 3);
    QStringList row;
    for (int c = 0; c < table->columnCount(); ++c) row.append(table->item(1, c)->text());
    QCOMPARE(row, (QStringList{"2", "4096", "20479", "8.0 MiB", "EFI System", "EFI"}));
    QCOMPARE(table->item(2, 2)->text(), QString::number((64 << 11) - 34));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Its map: the three partitions by type name; a click selects one in the list.
    auto* map = Get<TPartitionMap>("GptMap");
    QCOMPARE(map->Model().Blocks.size(), std::size_t{3});
    QCOMPARE(map->BlockLabel(3), (QStringList{"3: Linux filesystem", "54 MiB"}));
    QTest::mouseClick(map, Qt::LeftButton, {}, map->BlockRect(3).center());
    QCOMPARE(table->currentRow(), 2);
    QCOMPARE(map->Selected(), 3);
    // The image is edited as ever: its protective entry, in the table and its own map.
    QCOMPARE(Get<QTableWidget>("PartitionTable")->rowCount(), 5);
    QCOMPARE(Get<TPartitionMap>("PartitionMap")->Model().Blocks.size(), std::size_t{1});
    QVERIFY(w_->Findings().size() == 1 && w_->Findings().front().Kind == mbr::FindingKind::ProtectiveTable);
    QCOMPARE(w_->GptNote(),
             QString("The GUID partition table of DISK.GPT is shown below the map, read-only: orvane never writes it."));
    QCOMPARE(Listed().last(), w_->GptNote());
    // Saved: the image written, the GPT file as it was.
    w_->SaveItemClick();
    QVERIFY(!w_->Modified());
    QVERIFY(ReadBytes(Path("DISK.GPT")) == gptBytes);
    QVERIFY(box->isVisible());
    // A change saved over the image parts it from its GPT file: said, no longer shown.
    mbr::DiskGeometry g = w_->Document().Geometry();
    g.Cylinders -= 1;
    w_->Document().SetGeometry(g);
    w_->SaveItemClick();
    QVERIFY(!w_->Modified());
    QVERIFY(ReadBytes(Path("DISK.GPT")) == gptBytes);
    QVERIFY(!box->isVisible());
    QVERIFY2(w_->GptNote().startsWith("The GPT file DISK.GPT was saved with another image"), qPrintable(w_->GptNote()));
    QCOMPARE(Listed().last(), w_->GptNote());

    // An image without a GPT file: the window as it always was.
    WriteBytes(Path("PLAIN.MBR"), ImageBytes({1023, 255, 63, 512}, {Placed(0x83, 2048, 204800)}));
    ModalScript open;
    open.Then(OpenFile(Path("PLAIN.MBR")));
    w_->loadMBRClick();
    QVERIFY(open.Done());
    QVERIFY(!box->isVisible());
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(w_->GptNote().isEmpty());
    QCOMPARE(Listed(), QStringList{"No findings: nothing in the partition table looks wrong."});
  }

  void itsFindingsAreListedInGerman() {
    SaveDisk();
    // The primary header damaged in the file: its partitions come from the backup.
    mbr::GptFile file = *mbr::DecodeGptFile(ReadBytes(Path("DISK.GPT")));
    file.Primary->Header[40] ^= 1;
    WriteBytes(Path("DISK.GPT"), mbr::EncodeGptFile(file));
    UseLanguage("de");
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK.MBR")));
    QCOMPARE(Get<QTableWidget>("GptTable")->rowCount(), 3);
    QVERIFY2(Listed().contains("Fehler: Der Kopf der GUID-Partitionstabelle (Primärkopie) in Sektor 1 hat eine falsche "
                               "CRC, er ist also beschädigt, und Firmware und Betriebssysteme verwenden die andere "
                               "Kopie, wenn diese intakt ist."),
             qPrintable(Listed().join('\n')));
    QCOMPARE(Get<QTableWidget>("GptTable")->horizontalHeaderItem(1)->text(), QString("Erster Sektor"));
  }

  void aGptFileOfAnotherImageIsNamedAndNotShown() {
    SaveDisk();
    std::vector<uint8_t> image = ReadBytes(Path("DISK.MBR"));
    image[0] ^= 1;  // the header's cylinders: another image's bytes
    WriteBytes(Path("DISK.MBR"), image);
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("DISK.MBR")));
    QVERIFY(!Get<QGroupBox>("GptBox")->isVisible());
    QVERIFY2(w_->GptNote().startsWith("The GPT file DISK.GPT was saved with another image"), qPrintable(w_->GptNote()));
    QCOMPARE(Listed().last(), w_->GptNote());
  }
};

QTEST_MAIN(GptFileTest)
#include "orvane_gpt_test.moc"
