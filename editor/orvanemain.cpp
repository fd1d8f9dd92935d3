#include "editor/orvanemain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "mbr/fileread.h"
#include "support/appfolders.h"
#include "editor/diskchar.h"
#include "editor/findingsview.h"
#include "editor/partitionmap.h"
#include "support/filedialogs.h"
#include "support/filestream.h"
#include "support/gettext.h"
#include "support/msgdialogs.h"
#include "controls/numberedit.h"
#include "editor/orvanesettings.h"
#include "editor/rowtext.h"
#include "support/texthelpers.h"
#include "support/translatecomponent.h"
#include "support/versioninfo.h"

namespace {

// The Info box's second line (its contact address is in windowfiles.cpp).
const char* const kCopyrightLine = "Copyright (C) 2026 the orvane developers";

constexpr int kRowHeight = 24;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The table's selected row in the highlight colour while the table has the
// focus, in a softer tint of it otherwise: the row shows where the focus is.
class SelectionFocusTint : public QObject {
 public:
  using QObject::QObject;

  static void Tint(QAbstractItemView* view, bool focused) {
    const QPalette window = view->window()->palette();
    QPalette p = view->palette();
    if (focused) {
      p.setBrush(QPalette::Highlight, window.highlight());
      p.setBrush(QPalette::HighlightedText, window.highlightedText());
    } else {
      // A third of the highlight, two thirds of the base.
      const QColor h = window.highlight().color(), b = window.base().color();
      p.setColor(QPalette::Highlight, QColor((h.red() + 2 * b.red()) / 3, (h.green() + 2 * b.green()) / 3,
                                             (h.blue() + 2 * b.blue()) / 3));
      p.setBrush(QPalette::HighlightedText, window.text());
    }
    view->setPalette(p);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (view != nullptr && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
      Tint(view, event->type() == QEvent::FocusIn);
    return false;
  }
};

}  // namespace

THauptForm::THauptForm(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder) {
  BuildWindow();
  FormCreate();
}

THauptForm::~THauptForm() { FormDestroy(); }

void THauptForm::BuildWindow() {
  setObjectName("HauptForm");
  setWindowTitle("Orvane");
  QFont f = QApplication::font();
  f.setPointSize(8);
  setFont(f);

  // The client area: the designed controls at their fixed places on top (the
  // window's minimum size), then the partition map and the findings, which
  // take whatever a larger window gives (tablecheckpanel.cpp).
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  setCentralWidget(client);
  DesignedArea = new QWidget(client);
  DesignedArea->setObjectName("DesignedArea");

  // Menu: "&File" with "&load" and "&save as ..", then "&Info" and "&Quit".
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("File1");
  QAction* load = file->addAction("&load", this, &THauptForm::loadMBRClick);
  load->setObjectName("loadMBR");
  // "Sa&ve" writes back to the loaded file; "&save as .." asks for a name.
  SaveFileAction = file->addAction("Sa&ve", this, &THauptForm::SaveItemClick);
  SaveFileAction->setObjectName("SaveItem");
  QAction* save = file->addAction("&save as ..", this, &THauptForm::saveMBRClick);
  save->setObjectName("saveMBR");
  SaveAction = save;
  BuildEditorMenus(bar, file);
  file->addSeparator();
  ExportAction = file->addAction("&Export sfdisk script…", this, &THauptForm::ExportScriptClick);
  ExportAction->setObjectName("ExportScript");
  ImportAction = file->addAction("&Import sfdisk script…", this, &THauptForm::ImportScriptClick);
  ImportAction->setObjectName("ImportScript");
  QAction* info = bar->addAction("&Info", this, &THauptForm::InfoItemClick);
  info->setObjectName("InfoItem");
  QAction* quit = bar->addAction("&Quit", this, &THauptForm::EndItemClick);
  quit->setObjectName("EndItem");
  // The usual keys of a Linux desktop as well.
  load->setShortcut(QKeySequence::Open);
  SaveFileAction->setShortcut(QKeySequence::Save);
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  quit->setShortcut(QKeySequence::Quit);

  // Geometry of the loaded image.
  GroupBox1 = new QGroupBox("Disk characteristics:", DesignedArea);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(5, 5, 538, 51);
  auto geometryField = [this](const char* name, const char* label, const char* labelName, QRect place) {
    auto* l = new QLabel(label, GroupBox1);
    l->setObjectName(labelName);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* e = new TNumberEdit(GroupBox1);
    e->setObjectName(name);
    e->setGeometry(place);
    e->SetNumMode(nmDecimal);
    e->setReadOnly(true);  // focusable all the same, so that its text can be copied
    return e;
  };
  CylField = geometryField("CylField", "Cylinders:", "Label1", QRect(115, 18, 66, 21));
  HeadField = geometryField("HeadField", "Heads:", "Label2", QRect(255, 18, 56, 21));
  SectField = geometryField("SectField", "Sectors:", "Label3", QRect(390, 18, 56, 21));

  PartitionTable = new QTableWidget(5, kTableColumns, DesignedArea);
  PartitionTable->setObjectName("PartitionTable");
  PartitionTable->setGeometry(5, 65, 538, 128);
  PartitionTable->horizontalHeader()->hide();
  PartitionTable->verticalHeader()->hide();
  PartitionTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The four entries fill the table; logical partitions below them scroll.
  PartitionTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  PartitionTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  PartitionTable->setSelectionMode(QAbstractItemView::SingleSelection);
  PartitionTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PartitionTable->setShowGrid(true);
  PartitionTable->setWordWrap(false);
  PartitionTable->setTabKeyNavigation(false);
  PartitionTable->horizontalHeader()->setMinimumSectionSize(1);
  PartitionTable->verticalHeader()->setMinimumSectionSize(1);
  ShowTableRows();
  connect(PartitionTable, &QTableWidget::currentCellChanged, this, &THauptForm::PartitionTableSelectCell);
  PartitionTable->installEventFilter(new SelectionFocusTint(PartitionTable));
  SelectionFocusTint::Tint(PartitionTable, false);  // the soft tint until it has the focus

  PartHex = new QPlainTextEdit(DesignedArea);
  PartHex->setObjectName("PartHex");
  PartHex->setGeometry(5, 200, 538, 71);
  PartHex->setReadOnly(true);
  PartHex->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  PartHex->setTabChangesFocus(true);
  PartHex->setLineWrapMode(QPlainTextEdit::NoWrap);
  PartHex->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PartHex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(9);
  PartHex->setFont(mono);
  PartHex->document()->setDocumentMargin(1);
  PartHex->setPlainText("Part 1:\nPart 2:\nPart 3:\nPart 4:");

  BuildPanel();
  BuildTableCheck();

  // The designed controls with a margin of 5 pixels.
  DesignedArea->setFixedSize(kClientWidth, kClientHeight - kDesignedGap);
  move(365, 124);
}

void THauptForm::FormCreate() {
  TranslateComponent(this);
  const AppFolders folders = GetAppFolders();
  DocumentsFolder = folders.Documents;
  FileDateText = GetVersionAndDate(GetText("Orvane"), "Vers. 2.0", kCopyrightLine);
  SetCaption(Tr("Orvane") + Q(AppVersionInfo.Comments));

  const std::string folder = programFolder_.empty() ? ProgramFolder : AppendPathDelimiter(programFolder_);
  programFolder_ = folder;
  // Beside the program, or in the user's configuration folder where the
  // program folder is not the user's to write (settingslocation.h).
  settingsFiles_ = LocateSettingsFiles(folder, ProgramName);
  IniFileName = settingsFiles_.User;
  const EditorSettings settings = ReadEditorSettings(settingsFiles_);
  LastFileName = settings.LastFile;
  recentFiles_ = recentFilesRead_ = settings.RecentFiles;
  placeRead_ = settings.Window;

  const char* headers[kTableColumns] = {"Partition", "",         "Start cyl",  "Start head", "Start sector",
                                        "End cyl",   "End head", "End sector", "Type"};
  for (int c = 0; c < kTableColumns; ++c) PartitionTable->item(0, c)->setText(c == 1 ? QString() : Tr(headers[c]));
  for (int k = 1; k <= mbr::kEntryCount; ++k) PartitionTable->item(k, 0)->setText("  " + QString::number(k));
  FitToTexts();
  SetTabOrder();
  // The designed size, or the one the user left the window in.
  resize(minimumSizeHint());
  RestoreWindowPlace(settings.Window);

  CurrentPartition = 0;
  doc_.SetListener([this](EditorDocument::Change change) { DocumentChanged(change); });
  ShowRecentFiles();
  UpdateCommands();
  ConnectUndoKeys();
}

void THauptForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    // The first dialog runs once the window is on the screen.
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormShow(); }); });
  }
}



void THauptForm::FormShow() {
  if (!startFile_.empty()) {
    if (LoadStartFile()) return;
  } else if (const std::string name = SelectMbrImage(); !name.empty()) {
    LoadChosenImage(name);
    return;
  }
  const std::string defaultImage = programFolder_ + "Default.mbr";
  if (!std::filesystem::exists(defaultImage)) {
    ErrorDialog(QString(), Tr("Default MBR not found!"));
    close();
    return;
  }
  LoadMbrImage(defaultImage);
  mbr::DiskGeometry g = doc_.Geometry();
  TDiskCharDialog* dialog = DiskCharDialog;
  std::unique_ptr<TDiskCharDialog> own;
  if (dialog == nullptr) {
    own = std::make_unique<TDiskCharDialog>(this);
    dialog = own.get();
  }
  dialog->EditGeometry(g.Cylinders, g.Heads, g.SectorsPerTrack);
  // The geometry entered is a step that can be undone; the image starts as it
  // now stands, and "&Save" never writes Default.mbr.
  doc_.SetGeometry(g);
  doc_.MarkSaved();
  doc_.ForgetFileName();
  ShowGeometry();
  SetCaption(Tr("Default MBR loaded"));
  LastFileName.clear();
}

void THauptForm::FormDestroy() {
  // An empty name is not written (a name stored earlier stays), nor is an
  // unchanged list of recent files, nor a window left where it started.
  const WindowPlace place = CurrentWindowPlace();
  const bool moved = place != placeAtStart_;
  if (LastFileName.empty() && recentFiles_ == recentFilesRead_ && !moved) return;
  try {
    WriteEditorSettings(IniFileName, LastFileName, recentFiles_, moved ? std::optional(place) : std::nullopt);
  } catch (const std::exception& e) {
    // Quitting goes on; the terminal is told why the settings are lost.
    std::fprintf(stderr, "%s: %s\n", ProgramName.empty() ? "orvane" : ProgramName.c_str(), e.what());
  }
}

void THauptForm::RestoreWindowPlace(const std::optional<WindowPlace>& place) {
  if (place) {
    // Never smaller than the designed size; placed only where a screen shows
    // the window's top left corner (a screen of an earlier session may be gone).
    const QSize size = QSize(place->Width, place->Height).expandedTo(minimumSizeHint());
    const QRect wanted(QPoint(place->Left, place->Top), size);
    if (QGuiApplication::screenAt(wanted.topLeft() + QPoint(16, 16)) != nullptr)
      setGeometry(wanted);
    else
      resize(size);
    if (place->Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  }
  placeAtStart_ = CurrentWindowPlace();
}

WindowPlace THauptForm::CurrentWindowPlace() const {
  const QRect r = isMaximized() ? normalGeometry() : geometry();
  return WindowPlace{r.left(), r.top(), r.width(), r.height(), isMaximized()};
}

void THauptForm::SetTabOrder() {
  // The panel's fields as they stand, left to right and line by line: the
  // six addresses in their order, start and end.
  QWidget* order[] = {CylField,       HeadField,      SectField,   PartitionTable, PartHex,
                      ActiveCB,       StCylEdit,      StHeadEdit,  StSectorEdit,   EndCylEdit,
                      EndHeadEdit,    EndSectorEdit,  TypeCB,      StartSect,      StartSectorBtn,
                      SectCount,      SectorCountBtn, UpdateBtn,   PartitionMap,   GptMap,
                      GptTable,       FindingsList};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void THauptForm::ShowGeometry() {
  const mbr::DiskGeometry g = doc_.Geometry();
  CylField->SetValue(g.Cylinders);
  HeadField->SetValue(g.Heads);
  SectField->SetValue(g.SectorsPerTrack);
}

void THauptForm::ShowTableRows() {
  const int rows = 1 + (doc_.Loaded() ? doc_.RowCount() : mbr::kEntryCount);
  const int had = PartitionTable->rowCount();
  if (rows == had && PartitionTable->item(0, 0) != nullptr) return;
  PartitionTable->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    PartitionTable->setRowHeight(r, kRowHeight);
    if (PartitionTable->item(r, 0) != nullptr) continue;
    for (int c = 0; c < kTableColumns; ++c) {
      auto* item = new QTableWidgetItem();
      if (r == 0 || c == 0) {
        // The header row and the label column are fixed: shown, never selected.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(palette().button());
      } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      }
      PartitionTable->setItem(r, c, item);
    }
    if (r > 0) PartitionTable->item(r, 0)->setText("  " + QString::number(r));
  }
}

void THauptForm::DocumentChanged(EditorDocument::Change change) {
  if (change == EditorDocument::Change::Saved &&
      (doc_.GptRead().State != mbr::CompanionState::Absent || !gptNote_.isEmpty())) {
    // A save may have parted the image from its GPT file (or brought one).
    gptNote_ = GptNoteText();
    ShowGptPanel();
    ShowTableCheck();
  }
  if (change != EditorDocument::Change::Saved) {
    if (change == EditorDocument::Change::Loaded) {
      chainNote_ = ChainNoteText();
      gptNote_ = GptNoteText();
      ShowGptPanel();
    }
    {
      // The rows are set anew: the panel is not told of a current row going.
      const QSignalBlocker block(PartitionTable);
      ShowTableRows();
    }
    ShowGeometry();
    for (int k = 1; k <= doc_.RowCount(); ++k) ShowPartitionRow(k);
    ShowTableCheck();
  }
  if (change == EditorDocument::Change::Loaded) {
    SelectPartition(1);
    PartitionTable->setCurrentCell(1, 1);
  }
  UpdateCommands();
  ShowCaption();
}

void THauptForm::ShowPartitionRow(int k) {
  const mbr::PartitionRow& row = doc_.Row(k);
  const auto cells = TableRowCells(k, row);
  for (int c = 0; c < kTableColumns; ++c) PartitionTable->item(k, c)->setText(Q(cells[static_cast<std::size_t>(c)]));
  if (k > mbr::kEntryCount) return;  // the hex lines are the four entries'
  QStringList lines = PartHex->toPlainText().split('\n');
  while (lines.size() < mbr::kEntryCount) lines.append(QString());
  lines[k - 1] = Q(HexLineText(TrNumber("Partition %u:", k).toStdString(), row.Raw));
  PartHex->setPlainText(lines.mid(0, mbr::kEntryCount).join('\n'));
}








