// The main window's file commands and what a desktop editor of one image at a
// time does besides: loading (chosen, from the command line, dropped, from
// the recent files), saving (to the loaded file or as another), the Info box;
// undo and redo and the logical partitions added and removed, all carried out
// by the document; the unsaved mark in the caption and the question before
// unsaved updates are lost; and which commands can be chosen.
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QTableWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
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

#include "support/filedialogs.h"
#include "support/msgdialogs.h"
#include "controls/numberedit.h"
#include "editor/orvanemain.h"
#include "editor/recentfiles.h"
#include "support/translatecomponent.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The Info box's second line and its contact address.
const char* const kCopyrightLine = "Copyright (C) 2026 the orvane developers";
const char* const kContactAddress = "orvane@example.org";

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Why a companion file cannot be read, for its note.
QString ReadErrorText(const mbr::CompanionRead& read) {
  return read.NotRegular ? Tr("not a regular file") : QString::fromLocal8Bit(std::strerror(read.Error));
}

std::string FolderOf(const std::string& file) {
  if (file.empty()) return "";
  return std::filesystem::path(file).parent_path().string();
}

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
  // "&File": the recent files after "&load" (the sfdisk scripts at the end
  // come from BuildWindow).
  RecentMenu = new QMenu("&recent files", file);
  RecentMenu->setObjectName("RecentMenu");
  file->insertMenu(SaveFileAction, RecentMenu);

  QMenu* edit = bar->addMenu("&Edit");
  edit->setObjectName("EditMenu");
  UndoAction = edit->addAction("&Undo", this, &THauptForm::UndoItemClick);
  UndoAction->setObjectName("UndoItem");
  UndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  RedoAction = edit->addAction("&Redo", this, &THauptForm::RedoItemClick);
  RedoAction->setObjectName("RedoItem");
  RedoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addSeparator();
  // Logical partitions of the chain: one added in the extended partition's
  // free room, the selected one removed.
  AddLogicalAction = edit->addAction("&Add logical partition", this, &THauptForm::AddLogicalClick);
  AddLogicalAction->setObjectName("AddLogicalItem");
  RemoveLogicalAction = edit->addAction("Re&move logical partition", this, &THauptForm::RemoveLogicalClick);
  RemoveLogicalAction->setObjectName("RemoveLogicalItem");
  setAcceptDrops(true);
}

void THauptForm::SetCaption(const QString& caption) {
  caption_ = caption;
  ShowCaption();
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

void THauptForm::ShowCaption() {
  // An edited image that is not saved carries the usual mark in front.
  setWindowTitle(doc_.Modified() ? "*" + caption_ : caption_);
}

void THauptForm::UpdateCommands() {
  const bool loaded = doc_.Loaded();
  for (QAction* needsImage : {SaveAction, SaveFileAction, ExportAction, ImportAction}) needsImage->setEnabled(loaded);
  UndoAction->setEnabled(doc_.CanUndo());
  RedoAction->setEnabled(doc_.CanRedo());
  AddLogicalAction->setEnabled(loaded && doc_.CanAddLogical());
  RemoveLogicalAction->setEnabled(loaded && EditorDocument::IsLogical(CurrentPartition) &&
                                  CurrentPartition <= doc_.RowCount());
}

void THauptForm::ReselectPartition() {
  const int k = std::clamp<int>(CurrentPartition, 1, doc_.RowCount());
  SelectPartition(k);
  const QSignalBlocker block(PartitionTable);
  PartitionTable->setCurrentCell(k, std::max(PartitionTable->currentColumn(), 1));
}

void THauptForm::UndoItemClick() {
  if (!doc_.CanUndo()) return;
  doc_.Undo();
  ReselectPartition();
}

void THauptForm::RedoItemClick() {
  if (!doc_.CanRedo()) return;
  doc_.Redo();
  ReselectPartition();
}

void THauptForm::AddLogicalClick() {
  const std::optional<int> k = doc_.AddLogical();
  if (!k) {
    ErrorDialog(QString(), Tr("The extended partition has no free room for another logical partition."));
    return;
  }
  // The new partition in the panel, to be given its type and size.
  CurrentPartition = *k;
  ReselectPartition();
  StCylEdit->setFocus();
}

void THauptForm::RemoveLogicalClick() {
  if (!EditorDocument::IsLogical(CurrentPartition) || CurrentPartition > doc_.RowCount()) return;
  doc_.RemoveLogical(CurrentPartition);
  ReselectPartition();
}

bool THauptForm::MayDiscardEdits() {
  if (!doc_.Modified()) return true;
  switch (ChoiceDialog(QString(), Tr("The partition table has changes that are not saved. Save them?"),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save: return SaveImageAs();
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

bool THauptForm::LoadStartFile() {
  bool loaded = false;
  Guarded([this, &loaded] {
    LoadChosenImage(startFile_);
    loaded = doc_.Loaded();
  });
  return loaded;
}

void THauptForm::LoadChosenImage(const std::string& name) {
  if (LoadMbrImage(name)) {
    SetCaption(Tr("MBR loaded from: ") + Q(name));
    LastFileName = name;
    RememberRecentFile(name);
  }
}

bool THauptForm::LoadMbrImage(const std::string& name) {
  if (!doc_.Load(name)) {
    ErrorDialog(QString(), Tr("Error reading from:") + "\n" + Q(name));
    return false;
  }
  return true;
}

QString THauptForm::ChainNoteText() const {
  const mbr::CompanionRead& read = doc_.ChainRead();
  const QString shown = Q(FileNameOf(read.Path));
  switch (read.State) {
    case mbr::CompanionState::Absent: return QString();
    case mbr::CompanionState::Unreadable:
      return Tr("The chain file %s beside the image cannot be read (%u): its logical partitions are not shown.")
          .replace("%s", shown)
          .replace("%u", ReadErrorText(read));
    case mbr::CompanionState::Malformed:
      return Tr("%s beside the image is not a chain file: it is not used.").replace("%s", shown);
    case mbr::CompanionState::OtherImage:
      return Tr("The chain file %s belongs to another disk (its disk signature or extended partition differs): "
                "its logical partitions are not shown.")
          .replace("%s", shown);
    case mbr::CompanionState::Taken:
      return Tr("The logical partitions of %s are shown as rows 5 and on; a save writes them beside the image.")
          .replace("%s", shown);
  }
  return QString();
}

QString THauptForm::GptNoteText() const {
  const mbr::CompanionRead& read = doc_.GptRead();
  const QString shown = Q(FileNameOf(read.Path));
  switch (read.State) {
    case mbr::CompanionState::Absent: return QString();
    case mbr::CompanionState::Unreadable:
      return Tr("The GPT file %s beside the image cannot be read (%u): its GUID partition table is not shown.")
          .replace("%s", shown)
          .replace("%u", ReadErrorText(read));
    case mbr::CompanionState::Malformed:
      return Tr("%s beside the image is not a GPT file: it is not used.").replace("%s", shown);
    case mbr::CompanionState::OtherImage:
      return Tr("The GPT file %s was saved with another image (or this one has changed since): its GUID partition "
                "table is not shown, and vorstal refuses to restore it with this image.")
          .replace("%s", shown);
    case mbr::CompanionState::Taken:
      return Tr("The GUID partition table of %s is shown below the map, read-only: orvane never writes it.")
          .replace("%s", shown);
  }
  return QString();
}

QString THauptForm::RunFileDialog(QFileDialog& dialog) {
  if (runFileDialog_) return runFileDialog_(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

std::string THauptForm::SelectMbrImage() {
  const std::string start = LastFileName.empty() ? DocumentsFolder : FolderOf(LastFileName);
  // The images vorstal writes: the saved MBR, its undo file and the undo
  // file's own (DISK0.MBR, DISK0.UND, DISK0.RED), in any case.
  QFileDialog dialog(this, Tr("Load MBR from file"), Q(start),
                     Tr("Saved MBRs") + " (*.mbr *.und *.red);;" + Tr("all") + " (*)");
  dialog.setObjectName("OpenDialog");
  PrepareFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("mbr");
  // The patterns hold whatever the case of the name.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  const QString name = RunFileDialog(dialog);
  return name.isEmpty() ? std::string() : QFileInfo(name).absoluteFilePath().toStdString();
}

void THauptForm::loadMBRClick() {
  Guarded([this] {
    if (!MayDiscardEdits()) return;
    const std::string name = SelectMbrImage();
    if (!name.empty()) LoadChosenImage(name);
  });
}

void THauptForm::saveMBRClick() { SaveImageAs(); }

void THauptForm::SaveItemClick() { SaveImage(); }

bool THauptForm::SaveTo(const std::function<std::string()>& chooseName) {
  // Nothing that was not loaded (or taken from the default image) is saved.
  if (!doc_.Loaded()) return false;
  bool saved = false;
  Guarded([this, &saved, &chooseName] {
    if (!ConfirmSaveWithErrors()) return;
    const std::string name = chooseName();
    if (name.empty()) return;
    // Each file written whole beside it, then renamed over it: a failed
    // save leaves the files as they were.
    doc_.SaveAs(name);
    saved = true;
  });
  return saved;
}

bool THauptForm::SaveImageAs() {
  return SaveTo([this] {
    QFileDialog dialog(this, Tr("Save MBR to file"), Q(FolderOf(LastFileName)), Tr("Saved MBRs") + " (*.mbr)");
    dialog.setObjectName("SaveDialog");
    PrepareFileDialog(dialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // an existing file is replaced without a question
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("mbr");
    return RunFileDialog(dialog).toStdString();
  });
}

bool THauptForm::SaveImage() {
  // The default image has no file of its own: its save asks for a name.
  if (doc_.FileName().empty()) return SaveImageAs();
  return SaveTo([this] { return doc_.FileName(); });
}

void THauptForm::InfoItemClick() {
  InfoDialog(QString(), caption_ + " - " + Q(FileDateText) + "\n" + kCopyrightLine + "\nE-Mail: " +
                            kContactAddress);
}

void THauptForm::EndItemClick() { close(); }

void THauptForm::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ErrorDialog(QString(), QString::fromStdString(e.what()));
  }
}
