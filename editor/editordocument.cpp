// The main window as a desktop editor of one image at a time: opening from the
// command line, by dropping a file and from the recent files; undo and redo of
// the table updates and geometry changes; the unsaved mark in the caption and
// the question before unsaved updates are lost; and which commands can be chosen.
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "support/msgdialogs.h"
#include "controls/numberedit.h"
#include "editor/orvanemain.h"
#include "editor/recentfiles.h"
#include "support/translatecomponent.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The local file of a drag, when it carries exactly that.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return QString();
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Ctrl+Z and Ctrl+Shift+Z in a field of the panel undo the field's own typing
// first; once it has none, they reach Undo and Redo of the table.
class TableUndoKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit == nullptr || event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    const bool undo = key->matches(QKeySequence::Undo) || pressed == QKeySequence(Qt::CTRL | Qt::Key_Z);
    const bool redo = key->matches(QKeySequence::Redo) || pressed == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    if (undo && !edit->isUndoAvailable()) return true;  // not taken by the field: the shortcut runs
    if (redo && !edit->isRedoAvailable()) return true;
    return false;
  }
};

}  // namespace

void THauptForm::ConnectUndoKeys() {
  auto* keys = new TableUndoKeys(this);
  for (QLineEdit* field : std::initializer_list<QLineEdit*>{StCylEdit, StHeadEdit, StSectorEdit, EndCylEdit,
                                                            EndHeadEdit, EndSectorEdit, TypeCB->lineEdit()})
    field->installEventFilter(keys);
}

void THauptForm::BuildEditorMenus(QMenuBar* bar, QMenu* file) {
  // "&File": the recent files after "&load", the sfdisk scripts at the end.
  RecentMenu = new QMenu("&recent files", file);
  RecentMenu->setObjectName("RecentMenu");
  file->insertMenu(SaveAction, RecentMenu);
  file->addSeparator();
  ExportAction = file->addAction("&Export sfdisk script…", this, &THauptForm::ExportScriptClick);
  ExportAction->setObjectName("ExportScript");
  ImportAction = file->addAction("&Import sfdisk script…", this, &THauptForm::ImportScriptClick);
  ImportAction->setObjectName("ImportScript");

  QMenu* edit = bar->addMenu("&Edit");
  edit->setObjectName("EditMenu");
  UndoAction = edit->addAction("&Undo", this, &THauptForm::UndoItemClick);
  UndoAction->setObjectName("UndoItem");
  UndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  RedoAction = edit->addAction("&Redo", this, &THauptForm::RedoItemClick);
  RedoAction->setObjectName("RedoItem");
  RedoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  setAcceptDrops(true);
}

void THauptForm::SetCaption(const QString& caption) {
  caption_ = caption;
  ShowCaption();
}

void THauptForm::ShowCaption() {
  // An edited image that is not saved carries the usual mark in front.
  setWindowTitle(history_.Modified() ? "*" + caption_ : caption_);
}

void THauptForm::UpdateCommands() {
  for (QAction* needsImage : {SaveAction, ExportAction, ImportAction}) needsImage->setEnabled(imageLoaded_);
  UndoAction->setEnabled(history_.CanUndo());
  RedoAction->setEnabled(history_.CanRedo());
}

TableState THauptForm::CurrentState() { return TableState{Rows, Image_.Geometry()}; }

void THauptForm::ImageLoaded() {
  ShowTableCheck();
  imageLoaded_ = true;
  history_.Reset(CurrentState());
  UpdateCommands();
  ShowCaption();
}

void THauptForm::TableEdited() {
  ShowTableCheck();
  if (!imageLoaded_) return;
  history_.Record(CurrentState());
  UpdateCommands();
  ShowCaption();
}

void THauptForm::ShowState(const TableState& state) {
  Rows = state.Rows;
  Image_.SetGeometry(state.Geometry);
  ShowGeometry();
  for (int k = 1; k <= mbr::kEntryCount; ++k) ShowPartitionRow(k);
  ShowTableCheck();
  SelectPartition(CurrentPartition >= 1 ? CurrentPartition : 1);
  UpdateCommands();
  ShowCaption();
}

void THauptForm::UndoItemClick() {
  if (history_.CanUndo()) ShowState(history_.Undo());
}

void THauptForm::RedoItemClick() {
  if (history_.CanRedo()) ShowState(history_.Redo());
}

bool THauptForm::MayDiscardEdits() {
  if (!history_.Modified()) return true;
  switch (ChoiceDialog(QString(), Tr("The partition table has changes that are not saved. Save them?"),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save: return SaveImageAs();
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

void THauptForm::closeEvent(QCloseEvent* event) {
  if (!MayDiscardEdits()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void THauptForm::SetStartFile(const std::string& name) {
  startFile_ = name.empty() ? name : QFileInfo(Q(name)).absoluteFilePath().toStdString();
}

bool THauptForm::LoadStartFile() {
  bool loaded = false;
  Guarded([this, &loaded] {
    LoadChosenImage(startFile_);
    loaded = imageLoaded_;
  });
  return loaded;
}

void THauptForm::OpenImageFile(const std::string& name) {
  Guarded([this, &name] {
    if (MayDiscardEdits()) LoadChosenImage(QFileInfo(Q(name)).absoluteFilePath().toStdString());
  });
}

void THauptForm::RememberRecentFile(const std::string& name) {
  recentFiles_ = AddRecentFile(recentFiles_, name);
  ShowRecentFiles();
}

void THauptForm::ShowRecentFiles() {
  RecentMenu->clear();
  for (std::size_t i = 0; i < recentFiles_.size(); ++i) {
    // "&1 /home/me/DISK0.MBR"; an "&" of the name is shown as itself.
    QString text = Q(recentFiles_[i]);
    text.replace('&', "&&");
    QAction* action = RecentMenu->addAction(QString("&%1 %2").arg(i + 1).arg(text));
    action->setObjectName(QString("RecentFile%1").arg(i + 1));
    const std::string name = recentFiles_[i];
    connect(action, &QAction::triggered, this, [this, name] { OpenImageFile(name); });
  }
  RecentMenu->setEnabled(!recentFiles_.empty());
}

void THauptForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void THauptForm::dropEvent(QDropEvent* event) {
  const QString name = DroppedFile(event->mimeData());
  if (name.isEmpty()) return;
  event->acceptProposedAction();
  // Loaded once the drop has ended: a question or an error box must not keep
  // the program that the file came from waiting.
  QTimer::singleShot(0, this, [this, name] { OpenImageFile(name.toStdString()); });
}

void THauptForm::ExplainShortenedCount() {
  const auto taken = ShortenedSectorCount(StartSect->Value(), SectCount->Value(), Geometry());
  if (!taken) {
    ClearCountNote();
    return;
  }
  // The panel shows the count that "Update table" takes, and why.
  SectCount->SetValue(*taken);
  if (CountNote == nullptr) {
    CountNote = new QLabel(PartBox);
    CountNote->setObjectName("CountNote");
    CountNote->setWordWrap(true);
    CountNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  CountNote->setText(Tr("Number of sectors cut to %s: the disk ends at cylinder %u.")
                         .replace("%s", QString::number(*taken))
                         .replace("%u", QString::number(Geometry().Cylinders - 1)));
  CountNote->setGeometry(10, 64, 200, 52);
  CountNote->show();
  ShowGeometryNote(QString());  // the panel now shows the dialog's numbers
}

void THauptForm::ClearCountNote() {
  if (CountNote != nullptr) CountNote->hide();
}
