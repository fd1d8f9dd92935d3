// The disk-characteristics dialog, and the window's texts in German and in English:
// translated where they should be, readable at their designed sizes.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "editor/diskchar.h"
#include "support/gettext.h"
#include "support/gnugettextinit.h"
#include "editor/orvanemain.h"
#include "editor/tests/orvanetestkit.h"

// Tests the geometry dialog alone through Edit(), and the layout of the whole window through
// CheckTextsFit(), which measures texts with the font of the widget that shows them.
// LoadedWindow() supplies the window; its texts follow the language in force when it is built, so
// a test has to choose the language first. The tests share the temporary folder and the
// program-wide language, and cleanup() resets both.
class DiskCharTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;

  struct Result {
    uint16_t c, h, s;
    std::vector<ModalSeen> seen;
  };
  // The dialog writes its values back into the three parameters, which are this function's own
  // copies, and they are returned with what the script saw. The step is queued before EditGeometry
  // because that call comes back only when the dialog is closed.
  Result Edit(uint16_t c, uint16_t h, uint16_t s, ModalScript::Step step) {
    TDiskCharDialog dialog;
    ModalScript script;
    script.Then(std::move(step));
    dialog.EditGeometry(c, h, s);
    return {c, h, s, script.Seen()};
  }

  // Every text that the window shows fits the place it is shown in.
  void CheckTextsFit(THauptForm& w) {
    for (QLabel* l : w.findChildren<QLabel*>()) {
      QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
      const QWidget* box = l->parentWidget();
      // right() is left + width - 1, so the last pixel inside a box of width 100 is 99, and the
      // comparison has to be strict.
      QVERIFY2(l->geometry().left() >= 0 && l->geometry().right() < box->width(), qPrintable(l->text()));
    }
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
      // Buttons without text and the small dots buttons have no words that a translation could
      // lengthen.
      if (b->text().isEmpty() || b->text() == "...") continue;
      const int needed = b->fontMetrics().horizontalAdvance(b->text()) + 8;
      QVERIFY2(b->width() >= needed, qPrintable(b->text()));
    }
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
      QVERIFY2(g->fontMetrics().horizontalAdvance(g->title()) + 20 < g->width(), qPrintable(g->title()));
    }
    auto* table = w.findChild<QTableWidget*>("PartitionTable");
    int columns = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
      // The column titles are ordinary cells in row 0, so they are measured like any other item
      // and not through a header.
      const int needed = table->fontMetrics().horizontalAdvance(table->item(0, c)->text()) + 6;
      QVERIFY2(table->columnWidth(c) >= needed, qPrintable(table->item(0, c)->text()));
      columns += table->columnWidth(c);
    }
    int rows = 0;
    // Rows and columns are summed and held against the viewport, which is the area left inside the
    // frame. Fitting there is what keeps the scroll bars away.
    for (int r = 0; r < table->rowCount(); ++r) rows += table->rowHeight(r);
    QVERIFY(columns <= table->viewport()->width());
    QVERIFY(rows <= table->viewport()->height());
    QVERIFY(!table->horizontalScrollBar()->isVisible() && !table->verticalScrollBar()->isVisible());
    auto* hex = w.findChild<QPlainTextEdit*>("PartHex");
    for (const QString& line : hex->toPlainText().split('\n')) {
      QVERIFY2(hex->fontMetrics().horizontalAdvance(line) + 8 <= hex->viewport()->width(), qPrintable(line));
    }
    // Room for four lines of the hex view, with the document's margin counted at the top and at
    // the bottom.
    QVERIFY(hex->fontMetrics().lineSpacing() * 4 + 2 * hex->document()->documentMargin() <= hex->viewport()->height());
    auto* type = w.findChild<QComboBox*>("TypeCB");
    for (int i = 0; i < type->count(); ++i) {
      // The combo box is editable, so the text has to fit its line edit, which is narrower than
      // the box by the arrow.
      QVERIFY2(type->lineEdit()->fontMetrics().horizontalAdvance(type->itemText(i)) + 4 <= type->lineEdit()->width(),
               qPrintable(type->itemText(i)));
    }
  }

  std::unique_ptr<THauptForm> LoadedWindow(const mbr::DiskGeometry& g = {5000, 255, 63, 512}) {
    const auto ntfs = Entry({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x00, 0x50, 0xC3, 0x00});
    const auto unlisted = Entry({0x00, 0x00, 0x01, 0x01, 0x1C, 0x0F, 0x3F, 0x10, 0x3F, 0, 0, 0, 0x10, 0, 0, 0});
    // The entry with type 0x1C is placed fourth; the German test selects it by that row.
    WriteBytes(dir_->filePath("d.mbr"), ImageBytes(g, {ntfs, ntfs, ntfs, unlisted}));
    std::unique_ptr<THauptForm> w;
    if (!OpenWindowOn(w, dir_->path(), dir_->filePath("d.mbr"))) qWarning("not loaded");
    return w;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
  }
  void cleanup() {
    // Reset here and not at the end of the German test, because a failing check or a skip leaves
    // that function early.
    UseLanguage("en");
    dir_.reset();
  }

  void everyWayOfClosingTakesTheValues() {
    auto r = Edit(1000, 255, 63, EnterGeometry("", "", "", CloseBy::EnterKey));
    QCOMPARE(r.seen.at(0).title, QString("Define disk characteristcs"));
    QCOMPARE((std::array{r.c, r.h, r.s}), (std::array<uint16_t, 3>{1000, 255, 63}));
    // The close box takes the typed values just as the OK button does; there is no way out that
    // drops them.
    r = Edit(1000, 255, 63, EnterGeometry("2000", "16", "", CloseBy::CloseBox));
    QCOMPARE((std::array{r.c, r.h, r.s}), (std::array<uint16_t, 3>{2000, 16, 63}));
    r = Edit(0, 0, 0, EnterGeometry("12", "2", "9", CloseBy::OkButton));
    QCOMPARE((std::array{r.c, r.h, r.s}), (std::array<uint16_t, 3>{12, 2, 9}));
  }

  void valuesBeyondAWordAreClamped() {
    // The limits are not enforced; the header words take the nearest value.
    auto r = Edit(1, 1, 1, EnterGeometry("100000", "-5", "70000", CloseBy::OkButton));
    // Cutting to 16 bits would give 100000 - 65536 = 34464 and turn -5 into 65531; the nearest
    // values are 65535 and 0.
    QCOMPARE((std::array{r.c, r.h, r.s}), (std::array<uint16_t, 3>{65535, 0, 65535}));
    // Unreadable text reads as the minimum, 0.
    r = Edit(1, 1, 1, EnterGeometry("abc", "1", "1", CloseBy::OkButton));
    QCOMPARE(r.c, uint16_t{0});
  }

  void germanWindowEnglishDialog() {
    // Chosen as the program entry chooses it, from the command line.
    SetupLanguages("", {"de", "en"}, {"/lang:de"});
    // A text without a translation comes back as it was given, which here means that the catalogue
    // is not there.
    if (GetText("&load") == "&load") QSKIP("no German catalogue built");
    auto w = LoadedWindow();
    auto* file = w->findChild<QMenu*>("File1");
    QCOMPARE(file->actions()[0]->text(), QString("&laden"));
    QCOMPARE(w->findChild<QAction*>("EndItem")->text(), QString("&Ende"));
    QCOMPARE(w->findChild<QTableWidget*>("PartitionTable")->item(0, 4)->text(), QString("Start-Sekt"));
    QCOMPARE(w->findChild<QGroupBox*>("PartBox")->title(), QString("Partition 1 bearbeiten:"));
    QCOMPARE(w->windowTitle(), "MBR geladen von: " + dir_->filePath("d.mbr"));
    CheckTextsFit(*w);
    // The German " - unknown" has no leading blank; the item still reads back
    // as its type, so "Update table" keeps it instead of refusing it.
    auto* table = w->findChild<QTableWidget*>("PartitionTable");
    // Row 0 holds the titles, so row 4 is entry 4 with the unlisted type.
    table->setCurrentCell(4, 1);
    auto* type = w->findChild<QComboBox*>("TypeCB");
    QCOMPARE(type->currentText(), QString("$1C - unbekannt"));
    ModalScript errorBox;  // would answer an error box, which must not come
    errorBox.Then(PressOk());
    // The update reads the type back from the text of the combo box, so "$1C - unbekannt" has to
    // give 0x1C again.
    w->findChild<QPushButton*>("UpdateBtn")->click();
    QVERIFY(errorBox.Seen().empty());
    QCOMPARE(w->Row(4).Raw[4], uint8_t{0x1C});
    // The disk-characteristics dialog is never translated.
    TDiskCharDialog dialog;
    // German is still in force here, so the English title shows that the dialog leaves the
    // catalogue aside.
    QCOMPARE(dialog.windowTitle(), QString("Define disk characteristcs"));
    QCOMPARE(dialog.findChild<QLabel*>("Label1")->text(), QString("Cylinders:"));
    QCOMPARE(dialog.findChild<QAbstractButton*>("OKBtn")->text(), QString("OK"));

    // The panel's message for a geometry without heads, in German.
    w = LoadedWindow({1000, 0, 63, 512});
    ModalScript box;
    box.Then(PressOk());
    w->findChild<QAbstractButton*>("StartSectorBtn")->click();
    QVERIFY(box.Done());
    QCOMPARE(box.Seen()[0].text,
             QString::fromUtf8("Die Platte hat 0 Köpfe oder 0 Sektoren je Spur: keine CHS-Adresse berechenbar."));
  }

  void englishTextsFit() {
    auto w = LoadedWindow();
    // cleanup() has put English back by now, so this measures the same window with the other set
    // of texts.
    CheckTextsFit(*w);
  }
};

// The application object comes first, since the dialog and the window are widgets.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  DiskCharTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_diskchar_test.moc"
