// sfdisk scripts through the real programs: a table that sfdisk made, dumped,
// imported into orvane and restored by vorstal onto a blank disk dumps the
// same; a script that orvane exports gives sfdisk the same table; scripts that
// an MBR image cannot hold are refused with their messages. The disks are
// sparse image files reached through BIOS_DISKS.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTableWidget>
#include <QPushButton>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "editor/orvanemain.h"
#include "editor/tests/orvanetestkit.h"

namespace {

// Four entries, one of them extended, the last one beyond cylinder 1023.
const char* const kTable =
    "label: dos\n"
    "label-id: 0x0badcafe\n"
    "start=2048, size=409600, type=b, bootable\n"
    "start=411648, size=2048000, type=83\n"
    "start=2459648, size=4096000, type=f\n"
    "start=16450560, size=2000000, type=7\n";

// The lines that say what the table is: no device names, no label id.
QStringList TableLines(const QString& dump) {
  QStringList lines;
  for (QString line : dump.split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith("device:") || line.startsWith("label-id:")) continue;
    line.remove(QRegularExpression("^\\S+\\s*:\\s*(?=start=)"));
    lines.append(line);
  }
  return lines;
}

}  // namespace

class SfdiskScriptTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString vorstal_;
  QString Path(const QString& name) const { return dir_->filePath(name); }

  // Runs a program in the scratch folder with the given disk as BIOS disk 0.
  std::optional<QString> Run(const QString& program, const QStringList& args, const QString& disk,
                             const QByteArray& input = {}) {
    return RunOnDisk(dir_->path(), program, args, Path(disk), input);
  }
  // A 9 GiB disk (255 heads, 63 sectors), with the table when one is given.
  bool MakeDisk(const QString& name, const char* table = nullptr, qint64 size = 9LL << 30) {
    QFile disk(Path(name));
    if (!disk.open(QIODevice::WriteOnly) || !disk.resize(size)) return false;
    disk.close();
    return table == nullptr || Run("sfdisk", {"-q", Path(name)}, name, table).has_value();
  }
  QString Dump(const QString& disk) { return Run("sfdisk", {"--dump", Path(disk)}, disk).value_or(QString()); }
  void WriteText(const QString& name, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    WriteBytes(Path(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // orvane on an image that vorstal saved from the disk.
  std::unique_ptr<THauptForm> Open(const QString& disk, const QString& image) {
    if (!Run(vorstal_, {image}, disk)) return nullptr;
    std::unique_ptr<THauptForm> w;
    if (!OpenWindowOn(w, dir_->path(), Path(image.toUpper() + ".MBR"))) return nullptr;
    return w;
  }

 private slots:
  void initTestCase() {
    vorstal_ = qEnvironmentVariable("MBR_BIN_DIR") + "/vorstal";
    if (!QFile::exists(vorstal_)) QSKIP("vorstal is not built");
    if (QStandardPaths::findExecutable("sfdisk").isEmpty()) QSKIP("sfdisk is not installed");
  }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }

  void importedDumpRestoredByVorstalDumpsTheSame() {
    QVERIFY(MakeDisk("made.img", kTable));
    const QString dump = Dump("made.img");
    WriteText("made.sfdisk", dump);
    // A new disk's table starts from the default image (its boot program and
    // signature) with the geometry that vorstal finds for the blank copy.
    QVERIFY(MakeDisk("blank.img"));
    QVERIFY(QFile::copy(qEnvironmentVariable("MBR_BIN_DIR") + "/Default.mbr", Path("Default.mbr")));
    ModalScript start;
    start.Then(CancelDialog()).Then(EnterGeometry("1174", "255", "63", CloseBy::OkButton));
    auto w = std::make_unique<THauptForm>(dir_->path().toStdString());
    w->show();
    QTRY_VERIFY(start.Done());

    ModalScript import;
    import.Then(OpenFile(Path("made.sfdisk")));
    w->findChild<QAction*>("ImportScript")->trigger();
    QVERIFY(import.Done());
    QVERIFY(w->Modified());
    ModalScript save;
    save.Then(TypeFileName("NEW.MBR"));
    w->findChild<QAction*>("saveMBR")->trigger();
    QVERIFY(save.Done());

    QVERIFY(Run(vorstal_, {"new", "/restore"}, "blank.img", "y"));  // one question: the geometry matches
    const QString restored = Dump("blank.img");
    QCOMPARE(TableLines(restored), TableLines(dump));
    QCOMPARE(TableLines(dump).size(), 7);  // label, unit, sector size, four partitions
  }

  void exportedScriptGivesSfdiskTheSameTable() {
    // Entry 3 is unused: the script must keep entry 4 in its place.
    const char* gap =
        "label: dos\n"
        "label-id: 0x12345678\n"
        "made.img1 : start=2048, size=409600, type=83, bootable\n"
        "made.img2 : start=411648, size=2048000, type=82\n"
        "made.img4 : start=16450560, size=2000000, type=7\n";
    QVERIFY(MakeDisk("made.img", gap));
    auto w = Open("made.img", "made");
    QVERIFY(w);
    ModalScript exportTo;
    exportTo.Then(TypeFileName("table.sfdisk"));
    w->findChild<QAction*>("ExportScript")->trigger();
    QVERIFY(exportTo.Done());
    QFile script(Path("table.sfdisk"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray text = script.readAll();
    QVERIFY2(text.startsWith("label: dos\nlabel-id: 0x12345678\nunit: sectors\n"), text.constData());

    QVERIFY(MakeDisk("copy.img"));
    QVERIFY(Run("sfdisk", {"-q", Path("copy.img")}, "copy.img", text));
    const QString made = Dump("made.img");
    QCOMPARE(TableLines(Dump("copy.img")), TableLines(made));
    QVERIFY(made.contains("label-id: 0x12345678"));
    QVERIFY(Dump("copy.img").contains("label-id: 0x12345678"));
    QVERIFY2(made.contains("made.img4 : start=    16450560"), qPrintable(made));
  }

  void scriptsThatAnImageCannotHoldAreRefused() {
    QVERIFY(MakeDisk("made.img", kTable));
    QVERIFY(MakeDisk("gpt.img", "label: gpt\nstart=2048, size=20480, type=L\n"));
    WriteText("gpt.sfdisk", Dump("gpt.img"));
    WriteText("big.sfdisk", Dump("made.img").replace("sector-size: 512", "sector-size: 4096"));
    auto w = Open("made.img", "made");
    QVERIFY(w);
    const mbr::EntryBytes before = w->Row(1).Raw;

    const struct {
      const char* file;
      const char* message;
    } cases[] = {
        {"gpt.sfdisk", "The script is for a \"gpt\" partition table; an MBR image holds a \"dos\" table only."},
        {"big.sfdisk", "The script is for sectors of 4096 bytes; an MBR image holds 512-byte sectors only."},
    };
    for (const auto& c : cases) {
      ModalScript import;
      import.Then(OpenFile(Path(c.file))).Then(PressOk());
      w->findChild<QAction*>("ImportScript")->trigger();
      QVERIFY(import.Done());
      QCOMPARE(import.Seen()[1].title, QString("Import sfdisk script"));
      QCOMPARE(import.Seen()[1].text, QString(c.message));
      QVERIFY(w->Row(1).Raw == before);
      QVERIFY(!w->Modified());
    }
  }

  // On a disk under 8 GiB the emulated BIOS reports 16 or 32 heads, while
  // sfdisk writes the CHS bytes for 255 heads and 63 sectors; an entry whose
  // CHS bytes are zero is addressed by its LBA fields alone. Selecting each
  // entry and pressing "Update table" without an edit must keep every first
  // sector and count, and leave an empty entry 16 zero bytes.
  void updateWithoutAnEditKeepsWhatSfdiskMadeOnASmallDisk_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("heads");
    QTest::newRow("200 MiB, 16 heads") << (200LL << 20)
                                       << "label: dos\nstart=2048, size=204800, type=83, bootable\n"
                                          "start=206848, size=102400, type=7\nstart=309248, size=51200, type=b\n"
                                       << 16;
    QTest::newRow("1 GiB, 32 heads") << (1LL << 30)
                                     << "label: dos\nstart=2048, size=409600, type=83, bootable\n"
                                        "start=411648, size=1048576, type=7\nstart=1460224, size=204800, type=c\n"
                                     << 32;
  }

  void updateWithoutAnEditKeepsWhatSfdiskMadeOnASmallDisk() {
    QFETCH(qint64, size);
    QFETCH(QString, table);
    QFETCH(int, heads);
    QVERIFY(MakeDisk("small.img", qPrintable(table), size));
    const QString dump = Dump("small.img");
    QVERIFY(Run(vorstal_, {"small"}, "small.img"));
    // Entry 3 as a tool writes an entry addressed by LBA only: CHS bytes zero.
    std::vector<uint8_t> image = ReadBytes(Path("SMALL.MBR"));
    QCOMPARE(image.size(), std::size_t{520});
    for (const std::size_t at : {1, 2, 3, 5, 6, 7}) image[8 + 446 + 32 + at] = 0;
    WriteBytes(Path("SMALL.MBR"), image);
    const mbr::MbrImage loaded = *mbr::MbrImage::FromFileBytes(image);
    QCOMPARE(int{loaded.Geometry().Heads}, heads);

    std::unique_ptr<THauptForm> w;
    QVERIFY(OpenWindowOn(w, dir_->path(), Path("SMALL.MBR")));
    auto* note = w->findChild<QLabel*>("GeometryNote");
    auto* table_ = w->findChild<QTableWidget*>("PartitionTable");
    for (int k = 1; k <= 4; ++k) {
      table_->setCurrentCell(k, 1);
      QCOMPARE(w->CurrentPartitionNumber(), k);
      // The CHS bytes of 1 and 2 are sfdisk's, for 255 heads; 3 has none; 4 is empty.
      QCOMPARE(note->isVisibleTo(w.get()), k <= 3);
      if (k <= 2) QVERIFY(note->text().contains("another geometry"));
      if (k == 3) QVERIFY(note->text().contains("bytes zero"));
      if (k <= 3) QVERIFY2(note->heightForWidth(note->width()) <= note->height(), qPrintable(note->text()));
      w->findChild<QPushButton*>("UpdateBtn")->click();
    }
    ModalScript save;
    save.Then(TypeFileName("OUT.MBR"));
    w->findChild<QAction*>("saveMBR")->trigger();
    QVERIFY(save.Done());
    const auto saved = mbr::MbrImage::FromFileBytes(ReadBytes(Path("OUT.MBR")));
    QVERIFY(saved);
    for (int k = 1; k <= 3; ++k) {
      const auto before = mbr::PartitionEntry::FromBytes(loaded.Entry(k));
      const auto after = mbr::PartitionEntry::FromBytes(saved->Entry(k));
      QCOMPARE(after.StartLba, before.StartLba);
      QCOMPARE(after.SectorCount, before.SectorCount);
      QCOMPARE(after.PartType, before.PartType);
      QCOMPARE(after.BootIndicator, before.BootIndicator);
    }
    QCOMPARE(saved->Entry(4), mbr::EntryBytes{});
    // Written back to the disk, the table is what sfdisk made.
    QVERIFY(Run(vorstal_, {"out", "/restore"}, "small.img", "y"));
    QCOMPARE(TableLines(Dump("small.img")), TableLines(dump));
  }

  // The logical partitions of a script go into the chain: rows 5 and 6, saved
  // beside the image, restored by vorstal as sfdisk made them.
  void logicalPartitionsAreTakenIntoTheChain() {
    QVERIFY(MakeDisk("made.img",
                     "label: dos\n"
                     "start=2048, size=409600, type=83, bootable\n"
                     "start=411648, size=4000000, type=f\n"
                     "start=413696, size=100000, type=7\n"
                     "start=515744, size=200000, type=b\n"));
    const QString dump = Dump("made.img");
    WriteText("logical.sfdisk", dump);
    QVERIFY(MakeDisk("blank.img", "label: dos\n"));  // an empty table, with the boot signature
    auto w = Open("blank.img", "blank");
    QVERIFY(w);
    ModalScript import;
    import.Then(OpenFile(Path("logical.sfdisk")));
    w->findChild<QAction*>("ImportScript")->trigger();
    QVERIFY(import.Done());
    QCOMPARE(import.Seen().size(), std::size_t{1});  // no message
    QCOMPARE(w->Row(2).PartType, 0x0F);
    QCOMPARE(w->Document().RowCount(), 6);
    QCOMPARE(mbr::GetLe32(&w->Row(6).Raw[8]), 515744u);
    QCOMPARE(NamedChild<QTableWidget>(*w, "PartitionTable")->rowCount(), 7);
    QCOMPARE(NamedChild<QTableWidget>(*w, "PartitionTable")->item(6, 8)->text(), QString("$0B"));

    ModalScript save;
    save.Then(TypeFileName("NEW.MBR"));
    w->findChild<QAction*>("saveMBR")->trigger();
    QVERIFY(save.Done());
    QVERIFY(QFile::exists(Path("NEW.EBR")));
    QVERIFY(Run(vorstal_, {"new", "/restore"}, "blank.img", "y"));
    QCOMPARE(TableLines(Dump("blank.img")), TableLines(dump));

    // The import is one step: undone, the blank table is back, without a chain.
    w->findChild<QAction*>("UndoItem")->trigger();
    QCOMPARE(w->Row(1).Raw, mbr::EntryBytes{});
    QCOMPARE(w->Document().RowCount(), 4);
    QCOMPARE(NamedChild<QTableWidget>(*w, "PartitionTable")->rowCount(), 5);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SfdiskScriptTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_sfdisk_test.moc"
