// The main window as it grows: the designed places stay its minimum size, a
// larger window gives its room to the partition map and the findings; the
// window's size and place are kept in the settings file. And the German
// window: labels a word's gap apart, a German date in the Info box, and
// Qt's file dialog with columns wide enough for sizes, types and dates
// written in German.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <map>
#include <memory>

#include "editor/orvanemain.h"
#include "editor/partitionmap.h"
#include "editor/tests/orvanetestkit.h"
#include "support/appfolders.h"
#include "support/gettext.h"
#include "support/translatecomponent.h"

namespace {

// Four entries that all share sectors, two of them active: seven findings,
// more than the findings list shows at the window's minimum size.
const std::vector<mbr::EntryBytes> kManyFindings = {Placed(0x83, 2048, 100000, true), Placed(0x07, 4096, 100000, true),
                                                    Placed(0x0B, 8192, 100000), Placed(0x0C, 16384, 100000)};

// Lines of the list that show whole in its viewport.
int WholeLinesShown(QListWidget* list) {
  int shown = 0;
  for (int i = 0; i < list->count(); ++i)
    shown += list->viewport()->rect().contains(list->visualItemRect(list->item(i))) ? 1 : 0;
  return shown;
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<THauptForm> w_;

  template <typename T>
  T* Get(const char* name) {
    return NamedChild<T>(*w_, name);
  }
  QString Path(const QString& name) const { return dir_->filePath(name); }
  void Load(const std::vector<mbr::EntryBytes>& entries, const mbr::DiskGeometry& g = {12, 255, 63, 512}) {
    WriteBytes(Path("disk.mbr"), ImageBytes(g, entries));
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("disk.mbr")));
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  // Where each designed control stands, in the client area.
  std::map<QString, QRect> DesignedPlaces() {
    std::map<QString, QRect> places;
    for (const char* name : {"GroupBox1", "PartitionTable", "PartHex", "PartBox", "UpdateBtn", "TypeCB"}) {
      QWidget* w = Get<QWidget>(name);
      places[name] = QRect(w->mapTo(w_->centralWidget(), QPoint(0, 0)), w->size());
    }
    return places;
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

  void designedPlacesAreTheMinimumAndMoreRoomGoesToTheMapAndFindings() {
    Load(kManyFindings);
    auto* map = Get<TPartitionMap>("PartitionMap");
    auto* list = Get<QListWidget>("FindingsList");
    QCOMPARE(list->count(), 7);
    // It starts at its smallest: the designed places, the map of two label
    // lines, a few lines of findings.
    QCOMPARE(w_->size(), w_->minimumSize().expandedTo(w_->minimumSizeHint()));
    const auto places = DesignedPlaces();
    QCOMPARE(places.at("GroupBox1").topLeft(), QPoint(5, 5));
    QCOMPARE(places.at("PartitionTable").topLeft(), QPoint(5, 65));
    QCOMPARE(map->height(), 40);
    QCOMPARE(map->width(), Get<QGroupBox>("PartBox")->width());
    const int mapWidth = map->width(), listHeight = list->viewport()->height(), shown = WholeLinesShown(list);
    QVERIFY2(shown < list->count(), qPrintable(QString::number(shown)));
    // A smaller window is refused.
    w_->resize(300, 200);
    QTRY_COMPARE(w_->size(), w_->minimumSize().expandedTo(w_->minimumSizeHint()));

    w_->resize(1000, 850);
    QTRY_COMPARE(w_->size(), QSize(1000, 850));
    QTRY_VERIFY(map->width() > mapWidth);
    QCOMPARE(map->width(), w_->centralWidget()->width() - 10);
    QVERIFY(map->height() >= 40);
    QVERIFY(list->viewport()->height() > listHeight);
    QVERIFY2(WholeLinesShown(list) > shown, qPrintable(QString::number(WholeLinesShown(list))));
    QVERIFY(list->viewport()->height() > 2 * map->height());  // the findings take most of the room
    QCOMPARE(DesignedPlaces(), places);  // every designed control where it was
  }

  void mapLabelsFitOrAreShortenedWithTheirWholeTextAsToolTip() {
    // A small entry 2 between two large ones, and unallocated space after them.
    Load({Placed(0x83, 2048, 60000), Placed(0x82, 62048, 6000), Placed(0x07, 68048, 80000)});
    auto* map = Get<TPartitionMap>("PartitionMap");
    QCOMPARE(map->ShownLabel(1), map->BlockLabel(1));
    const QStringList small = map->ShownLabel(2);
    QVERIFY2(small != map->BlockLabel(2), qPrintable(small.join(" | ")));
    QVERIFY(small.isEmpty() || small[0] == "2" || small[0].endsWith(QChar(0x2026)));
    QVERIFY(map->BlockToolTip(2).startsWith("2: Linux swap, 2.9 MiB\n"));
    QVERIFY(map->BlockToolTip(2).endsWith("Sectors 62048 to 68047"));
    // The unallocated rest of the 12 cylinders, labelled.
    QCOMPARE(map->FreeRects().size(), std::size_t{1});
    QCOMPARE(map->FreeLabel(0), (QStringList{"unallocated", "22 MiB"}));  // 44,732 sectors
    QVERIFY(map->FreeRects()[0].right() >= map->width() - 4);
    // Wider, more of the small entry's label shows.
    w_->resize(1200, 700);
    QTRY_VERIFY(map->width() > 1000);
    const QStringList wider = map->ShownLabel(2);
    QVERIFY2(wider.join("").size() > small.join("").size(), qPrintable(wider.join(" | ")));
  }

  void windowSizeAndPlaceAreKeptInTheSettingsFile() {
    Load({Placed(0x83, 2048, 40960)});
    const std::string ini = w_->SettingsFile();
    w_->setGeometry(40, 30, 700, 640);
    QTRY_COMPARE(w_->geometry(), QRect(40, 30, 700, 640));
    w_.reset();
    QSettings written(QString::fromStdString(ini), QSettings::IniFormat);
    QCOMPARE(written.value("Window/Left").toInt(), 40);
    QCOMPARE(written.value("Window/Top").toInt(), 30);
    QCOMPARE(written.value("Window/Width").toInt(), 700);
    QCOMPARE(written.value("Window/Height").toInt(), 640);
    QCOMPARE(written.value("Window/Maximized").toBool(), false);
    QCOMPARE(written.value("Config/Filename").toString(), Path("disk.mbr"));  // beside today's keys

    // The next start takes them up; a window left where it started writes nothing new.
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("disk.mbr")));
    QCOMPARE(w_->size(), QSize(700, 640));
    QCOMPARE(w_->geometry().topLeft(), QPoint(40, 30));
    w_.reset();
    QCOMPARE(QSettings(QString::fromStdString(ini), QSettings::IniFormat).value("Window/Width").toInt(), 700);

    // A size below the designed one is taken as the designed one.
    {
      QSettings small(QString::fromStdString(ini), QSettings::IniFormat);
      small.setValue("Window/Width", 100);
      small.setValue("Window/Height", 100);
    }
    QVERIFY(OpenWindowOn(w_, dir_->path(), Path("disk.mbr")));
    QCOMPARE(w_->size(), w_->minimumSize().expandedTo(w_->minimumSizeHint()));
  }

  void germanLabelsStandAWordsGapApart() {
    UseLanguage("de");
    if (GetText("&load") == "&load") QSKIP("no German catalogue built");
    // CHS bytes for 255 heads on a header of 16: the panel's note shows too.
    Load({Placed(0x83, 2048, 40960)}, {190, 16, 63, 512});
    UseLanguage("en");
    auto* note = Get<QLabel>("GeometryNote");
    QVERIFY(note->isVisible());
    QVERIFY2(note->heightForWidth(note->width()) <= note->height(), qPrintable(note->text()));
    auto* box = Get<QGroupBox>("PartBox");
    std::map<int, std::vector<QLabel*>> rows;
    for (QLabel* l : box->findChildren<QLabel*>()) {
      if (l->objectName().startsWith("Label")) rows[l->y()].push_back(l);
      if (l->objectName() == "SectorInfo")
        QVERIFY2(l->y() > box->findChild<QWidget*>("SectCount")->geometry().bottom() &&
                     box->rect().contains(l->geometry()) &&
                     l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                 qPrintable(l->text()));
    }
    QVERIFY(rows.size() >= 2);
    for (auto& [top, row] : rows) {
      std::sort(row.begin(), row.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
      for (std::size_t i = 0; i < row.size(); ++i) {
        QVERIFY2(row[i]->width() >= row[i]->sizeHint().width(), qPrintable(row[i]->text()));  // not clipped
        QVERIFY2(box->rect().contains(row[i]->geometry()), qPrintable(row[i]->text()));
        if (i == 0) continue;
        const int gap = row[i]->x() - (row[i - 1]->geometry().right() + 1);
        QVERIFY2(gap >= row[i]->fontMetrics().horizontalAdvance('M'),
                 qPrintable(row[i - 1]->text() + " | " + row[i]->text() + ": " + QString::number(gap)));
      }
    }
    // "Start - Zyl." and "Kopf" are two labels, not one.
    QCOMPARE(Get<QLabel>("Label6")->text(), QString("Start - Zyl."));
    QVERIFY(Get<QLabel>("Label7")->x() > Get<QLabel>("Label6")->geometry().right() + 4);
  }

  void infoBoxShowsTheDateInGerman() {
    UseLanguage("de");
    if (GetText("&load") == "&load") QSKIP("no German catalogue built");
    Load({Placed(0x83, 2048, 40960)});
    ModalScript info;
    info.Then(PressOk());
    w_->findChild<QAction*>("InfoItem")->trigger();
    UseLanguage("en");
    QVERIFY(info.Done());
    const QDate built = QFileInfo(QString::fromStdString(ProgramFilePath())).lastModified().date();
    QVERIFY2(info.Seen()[0].text.contains(" - " + built.toString("dd.MM.yy") + "\n"), qPrintable(info.Seen()[0].text));
  }

  void fileDialogColumnsFitGermanSizesTypesAndDates() {
    UseLanguage("de");
    if (GetText("&load") == "&load") QSKIP("no German catalogue built");
    Load({Placed(0x83, 2048, 40960)});
    QStringList cells;
    QString problem = "the dialog did not show";
    ModalScript open;
    open.Then([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      auto* view = dialog == nullptr ? nullptr : dialog->findChild<QTreeView*>("treeView");
      if (view == nullptr) return;
      problem.clear();
      // The folder is read by a thread of the dialog's model: wait for the file.
      if (!QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 5000)) problem = "no file listed; ";
      QTest::qWait(0);
      const QAbstractItemModel* model = view->model();
      const QFontMetrics fm = view->fontMetrics();
      for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        for (int column = 1; column <= 3; ++column) {
          const QModelIndex index = model->index(row, column, view->rootIndex());
          const QString text = model->data(index).toString();
          cells.append(text);
          const int room = view->header()->sectionSize(column);
          if (fm.horizontalAdvance(text) > room)
            problem += QString("column %1: \"%2\" needs %3 of %4; ").arg(column).arg(text).arg(fm.horizontalAdvance(text)).arg(room);
        }
      }
      dialog->reject();
    });
    w_->findChild<QAction*>("loadMBR")->trigger();
    UseLanguage("en");
    QVERIFY(open.Done());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // disk.mbr: 520 bytes, a type the MIME database does not know, today.
    QVERIFY2(cells.size() >= 3, qPrintable(cells.join(" | ")));
    const int at = cells.indexOf(QLocale(QLocale::German).formattedDataSize(520));
    QVERIFY2(at >= 0, qPrintable(cells.join(" | ")));
    QCOMPARE(cells[at + 1], QString("unbekannt"));
    QVERIFY2(cells[at + 2].startsWith(QDate::currentDate().toString("dd.MM.yy")), qPrintable(cells[at + 2]));
  }
};

TESTKIT_QTEST_MAIN(LayoutTest)
#include "orvane_layout_test.moc"
