// The main window of orvane: the geometry of the loaded MBR image file, the table
// of its four partition entries and its logical partitions, their stored bytes
// as hex lines, the edit panel for one entry, and the GUID partition table of
// a GPT file beside the image (read-only). It shows the document
// (editordocument.h), which holds what is edited, and is told of each of its
// changes; it carries out the file commands with their dialogs and remembers
// the last image file in a settings file beside the program. It never touches
// a disk.
//
// Its files, each using only those after it: orvanemain.cpp (building,
// start, the document's changes shown), sfdiskcommands.cpp, windowfiles.cpp
// (the file commands, undo, the caption), tablecheckpanel.cpp (the map and
// the findings), gptpanel.cpp (the GUID partition table beside the image),
// partitionpanel.cpp (the edit panel).
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/chsextent.h"
#include "editor/editordocument.h"
#include "editor/orvanesettings.h"
#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"
#include "mbr/tablecheck.h"
#include "support/settingslocation.h"
#include "support/translatecomponent.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TFindingsView;
class TNumberEdit;
class TPartitionMap;
class TRangeEdit;

class THauptForm : public QMainWindow {
  Q_OBJECT

 public:
  // programFolder: where the settings file and Default.mbr are looked for; empty
  // means the program's own folder. Tests point it at a scratch folder.
  explicit THauptForm(const std::string& programFolder = "", QWidget* parent = nullptr);
  ~THauptForm() override;  // writes the settings file

  // How a file dialog is run: by default exec() and its first selected file, or
  // empty when cancelled. Replaceable where a test cannot drive the real one.
  using FileDialogRunner = std::function<QString(QFileDialog&)>;
  void SetFileDialogRunner(FileDialogRunner runner) { runFileDialog_ = std::move(runner); }

  // What the window shows, for tests and the Info box: the image as loaded
  // (its entries as last saved), row k (1 to 4, then 5, 6, ... for the
  // logical partitions).
  const mbr::MbrImage& Image() const { return doc_.LoadedImage(); }
  const mbr::PartitionRow& Row(int k) const { return doc_.Row(k); }
  const EditorDocument& Document() const { return doc_; }
  EditorDocument& Document() { return doc_; }
  const std::string& LastFile() const { return LastFileName; }
  int CurrentPartitionNumber() const { return CurrentPartition; }
  const std::string& SettingsFile() const { return IniFileName; }
  // The findings of the table check on the rows as they are to be saved
  // (and on the logical partitions of the chain file, where there is one).
  const std::vector<mbr::Finding>& Findings() const { return doc_.Findings(); }
  // The chain of the logical partitions: from the chain file beside the
  // image, when it belongs to the image; saved beside the image.
  const std::optional<mbr::ChainFile>& Chain() const { return doc_.Chain(); }
  // What the findings list says about the chain file (empty without one).
  const QString& ChainNote() const { return chainNote_; }
  // What it says about the GPT file beside the image (empty without one).
  const QString& GptNote() const { return gptNote_; }

  // The image file named on the command line: loaded at the start instead of
  // asking for one. One that cannot be loaded is named in its error box, and the
  // start goes on as if the first dialog had been cancelled. A relative name is
  // taken from the working folder of this moment.
  void SetStartFile(const std::string& name);
  // Newest first, as the File menu lists them.
  const std::vector<std::string>& RecentFiles() const { return recentFiles_; }
  // Table updates or a geometry change since the image was loaded or saved.
  bool Modified() const { return doc_.Modified(); }

 public slots:
  void loadMBRClick();
  void saveMBRClick();
  void SaveItemClick();  // "&Save": back to the loaded file
  void AddLogicalClick();
  void RemoveLogicalClick();
  void InfoItemClick();
  void EndItemClick();
  void UpdateBtnClick();
  void StartSectorBtnClick();
  void SectorCountBtnClick();
  void UndoItemClick();
  void RedoItemClick();
  void ExportScriptClick();
  void ImportScriptClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing with unsaved updates asks first (editordocument.cpp).
  void closeEvent(QCloseEvent* event) override;
  // A file dropped on the window is loaded (editordocument.cpp).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void BuildWindow();
  void BuildPanel();
  // Where the desktop's fonts need more room than the designed sizes give, the
  // controls concerned grow just enough (textfit.cpp).
  void FitToTexts();
  void FitTableColumns();
  static constexpr int kClientWidth = 548;
  static constexpr int kClientHeight = 411;
  static constexpr int kDesignedGap = 5;  // between the designed controls and what follows

  void ShowPartitionRow(int k);
  // The table's rows: the four entries and the logical partitions.
  void ShowTableRows();
  // What the document did: shown (a new image also selects row 1).
  void DocumentChanged(EditorDocument::Change change);
  bool LoadMbrImage(const std::string& name);
  // What the findings list says about the chain file beside an image.
  QString ChainNoteText() const;
  QString GptNoteText() const;
  // A file the user chose: loaded, then named in the caption and remembered.
  void LoadChosenImage(const std::string& name);
  // A translated text with its "%u" replaced by a number (the catalogue's
  // text is never used as a printf format).
  static QString TrNumber(const char* msgid, int number) { return Tr(msgid).replace("%u", QString::number(number)); }
  std::string SelectMbrImage();
  void ShowGeometry();
  QString RunFileDialog(QFileDialog& dialog);
  // Runs a command; an error it raises (a file that cannot be opened or created)
  // is shown with its message and the command is abandoned.
  void Guarded(const std::function<void()>& command);

  // The partition map and the findings of the table check below the panel
  // (tablecheckpanel.cpp): built with the window and laid out below the
  // designed controls, taking the room a larger window gives; shown afresh
  // whenever the table or its geometry changes.
  void BuildTableCheck();
  void ShowTableCheck();
  // The GUID partition table of the GPT file beside the image, below the map
  // (gptpanel.cpp): its own map and a list of its partitions, read-only;
  // hidden where there is none.
  void BuildGptPanel();
  void ShowGptPanel();
  // Every control in one tab order: the geometry, the table, the hex lines,
  // the panel in its designed order, the map, the findings.
  void SetTabOrder();
  // The window's size and place from the settings file, and whether they
  // changed since (written beside the other settings at the end).
  void RestoreWindowPlace(const std::optional<WindowPlace>& place);
  WindowPlace CurrentWindowPlace() const;
  // Before a table with errors is saved: true when the user wants it saved.
  bool ConfirmSaveWithErrors();

  // What a desktop editor does besides (editordocument.cpp, sfdiskcommands.cpp):
  // recent files, undo and redo, the unsaved mark, the question before edits are
  // lost, and which commands can be chosen.
  void BuildEditorMenus(QMenuBar* bar, QMenu* file);
  void ConnectUndoKeys();  // once the panel is built
  void SetCaption(const QString& caption);
  void ShowCaption();
  void UpdateCommands();
  // Save / Discard / Cancel where there are unsaved updates; true when the
  // caller may go on (saved or discarded).
  bool MayDiscardEdits();
  // The save commands: false when cancelled or when the file could not be
  // written. Save writes the loaded file (save as where there is none).
  bool SaveImageAs();
  bool SaveImage();
  bool SaveTo(const std::function<std::string()>& name);
  bool LoadStartFile();
  void RememberRecentFile(const std::string& name);
  void ShowRecentFiles();
  // A file chosen from the recent files or dropped on the window.
  void OpenImageFile(const std::string& name);
  // Says in the panel when a dialog's numbers were cut to the disk's last cylinder.
  void ExplainShortenedCount();
  void ClearCountNote();
  // After an undo, a redo, an import: the panel shows the row it showed, or
  // the last one where there are fewer rows now.
  void ReselectPartition();

  // The edit panel.
  void SelectPartition(int k);
  void PartitionTableSelectCell(int row, int column, int previousRow, int previousColumn);
  void ChsToSectors();
  void SectorsToChs();
  ChsExtent PanelExtent();
  PanelGeometry Geometry();
  void AskSectorNumber(TNumberEdit* field, const char* prompt);
  void SetAddressFields(const ChsExtent& extent);
  // The line that says why an entry is shown from its LBA fields, with its
  // whole explanation as tool tip; empty hides it.
  void ShowGeometryNote(const QString& text, const QString& whole = QString());
  void ShowSectorNumbers();
  // The entry in the panel was shown from its LBA fields: while the address
  // fields are as shown, the first sector and the count are these.
  struct LbaShown {
    ChsExtent Extent;
    SectorExtent Sectors;
  };
  std::optional<LbaShown> lbaShown_;
  // A hex code typed into the type box selects its item.
  void TypeTextEdited(const QString& text);
  QString typedTypeCode_;
  int typedTypeItem_ = -1;  // the item that the code typed last selected

  // State, as the window keeps it.
  std::string FileDateText;
  std::string DocumentsFolder;
  std::string IniFileName;
  std::string LastFileName;
  EditorDocument doc_;
  int32_t CurrentPartition = 0;

  std::string programFolder_;
  bool shown_ = false;
  FileDialogRunner runFileDialog_;
  QString chainNote_;
  QString gptNote_;

  std::string startFile_;
  QString caption_;  // without the unsaved mark
  SettingsFiles settingsFiles_;
  std::vector<std::string> recentFiles_;
  std::vector<std::string> recentFilesRead_;  // as the settings gave them
  QMenu* RecentMenu = nullptr;
  QAction* SaveAction = nullptr;     // "&save as .."
  QAction* SaveFileAction = nullptr;  // "&Save"
  QAction* AddLogicalAction = nullptr;
  QAction* RemoveLogicalAction = nullptr;
  QAction* UndoAction = nullptr;
  QAction* RedoAction = nullptr;
  QAction* ExportAction = nullptr;
  QAction* ImportAction = nullptr;

  std::optional<WindowPlace> placeRead_;
  WindowPlace placeAtStart_;

  // Controls.
  QWidget* DesignedArea = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  TNumberEdit* CylField = nullptr;
  TNumberEdit* HeadField = nullptr;
  TNumberEdit* SectField = nullptr;
  QTableWidget* PartitionTable = nullptr;
  QPlainTextEdit* PartHex = nullptr;
  QGroupBox* PartBox = nullptr;
  QCheckBox* ActiveCB = nullptr;
  TRangeEdit* StCylEdit = nullptr;
  TRangeEdit* StHeadEdit = nullptr;
  TRangeEdit* StSectorEdit = nullptr;
  TRangeEdit* EndCylEdit = nullptr;
  TRangeEdit* EndHeadEdit = nullptr;
  TRangeEdit* EndSectorEdit = nullptr;
  QComboBox* TypeCB = nullptr;
  TNumberEdit* StartSect = nullptr;
  TNumberEdit* SectCount = nullptr;
  QToolButton* StartSectorBtn = nullptr;
  QToolButton* SectorCountBtn = nullptr;
  QPushButton* UpdateBtn = nullptr;
  TPartitionMap* PartitionMap = nullptr;
  QGroupBox* GptBox = nullptr;
  TPartitionMap* GptMap = nullptr;
  QTableWidget* GptTable = nullptr;
  QGroupBox* CheckBox = nullptr;
  TFindingsView* FindingsList = nullptr;
  QLabel* CountNote = nullptr;
  QLabel* SectorInfo = nullptr;  // the first sector and the count in decimal and MiB
  QLabel* GeometryNote = nullptr;
};
