// The main window of orvane: the geometry of the loaded MBR image file, the table
// of its four partition entries, their stored bytes as hex lines, and the edit
// panel for one entry. It owns the image and the four decoded rows, carries out the
// file commands and remembers the last image file in a settings file beside the
// program. It never touches a disk.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/chsextent.h"
#include "editor/orvanesettings.h"
#include "editor/undohistory.h"
#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"
#include "mbr/tablecheck.h"
#include "support/settingslocation.h"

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

  // What the window holds, for tests and the Info box.
  const mbr::MbrImage& Image() const { return Image_; }
  const mbr::PartitionRow& Row(int k) const { return Rows[static_cast<std::size_t>(k - 1)]; }
  const std::string& LastFile() const { return LastFileName; }
  int CurrentPartitionNumber() const { return CurrentPartition; }
  const std::string& SettingsFile() const { return IniFileName; }
  // The findings of the table check on the rows as they are to be saved
  // (and on the logical partitions of the chain file, where there is one).
  const std::vector<mbr::Finding>& Findings() const { return findings_; }
  // The chain file beside the loaded image, when it belongs to the image;
  // read with the image, never written.
  const std::optional<mbr::ChainFile>& Chain() const { return chain_; }
  // What the findings list says about the chain file (empty without one).
  const QString& ChainNote() const { return chainNote_; }

  // The image file named on the command line: loaded at the start instead of
  // asking for one. One that cannot be loaded is named in its error box, and the
  // start goes on as if the first dialog had been cancelled. A relative name is
  // taken from the working folder of this moment.
  void SetStartFile(const std::string& name);
  // Newest first, as the File menu lists them.
  const std::vector<std::string>& RecentFiles() const { return recentFiles_; }
  // Table updates or a geometry change since the image was loaded or saved.
  bool Modified() const { return history_.Modified(); }

 public slots:
  void loadMBRClick();
  void saveMBRClick();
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
  bool LoadMbrImage(const std::string& name);
  // The chain file beside an image just loaded: taken when it belongs to the
  // image (its disk signature and extended start), else named in a note.
  void LoadChainFile(const std::string& imageName);
  // A file the user chose: loaded, then named in the caption and remembered.
  void LoadChosenImage(const std::string& name);
  // A translated text with its "%u" replaced by a number.
  static QString TrNumber(const char* msgid, int number);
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
  // Both check the table as it now stands (ShowTableCheck) before the history
  // learns of it.
  void ImageLoaded();  // a new image: its history begins, the commands that need one are offered
  void TableEdited();  // an update, an import or a geometry change is a step
  TableState CurrentState();
  void ShowState(const TableState& state);
  // Save / Discard / Cancel where there are unsaved updates; true when the
  // caller may go on (saved or discarded).
  bool MayDiscardEdits();
  // The save command: false when cancelled or when the file could not be written.
  bool SaveImageAs();
  bool LoadStartFile();
  void RememberRecentFile(const std::string& name);
  void ShowRecentFiles();
  // A file chosen from the recent files or dropped on the window.
  void OpenImageFile(const std::string& name);
  // Says in the panel when a dialog's numbers were cut to the disk's last cylinder.
  void ExplainShortenedCount();
  void ClearCountNote();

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
  void ShowSectorSize();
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

  // Row k (1 to 4) of Rows.
  mbr::PartitionRow& RowOf(int k) { return Rows[static_cast<std::size_t>(k - 1)]; }

  // State, as the window keeps it.
  std::string FileDateText;
  std::string DocumentsFolder;
  std::string IniFileName;
  std::string LastFileName;
  std::array<mbr::PartitionRow, mbr::kEntryCount> Rows{};
  mbr::MbrImage Image_;
  int32_t CurrentPartition = 0;

  std::string programFolder_;
  bool shown_ = false;
  FileDialogRunner runFileDialog_;
  std::vector<mbr::Finding> findings_;
  std::optional<mbr::ChainFile> chain_;
  QString chainNote_;

  std::string startFile_;
  bool imageLoaded_ = false;  // an image was loaded whole (a chosen one or the default)
  UndoHistory history_;
  QString caption_;  // without the unsaved mark
  SettingsFiles settingsFiles_;
  std::vector<std::string> recentFiles_;
  std::vector<std::string> recentFilesRead_;  // as the settings gave them
  QMenu* RecentMenu = nullptr;
  QAction* SaveAction = nullptr;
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
  QGroupBox* CheckBox = nullptr;
  TFindingsView* FindingsList = nullptr;
  QLabel* CountNote = nullptr;
  QLabel* SizeLabel = nullptr;
  QLabel* GeometryNote = nullptr;
};
