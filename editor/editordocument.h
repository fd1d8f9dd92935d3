// What orvane edits, apart from its window: one MBR image file with the chain
// file of its logical partitions beside it, the decoded rows (entries 1 to 4,
// then the logical partitions 5, 6, ...), the findings of the table check,
// the undo history, the file name and whether anything is unsaved. It loads
// and saves (image and chain file both or neither), carries out every edit,
// and reads and writes sfdisk scripts. The GUID partition table of a GPT file
// beside the image is shown with its findings, read-only: never edited and
// never written. The window shows it and is told of each change through one
// listener. No Qt here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/chsextent.h"
#include "editor/partitionmapmodel.h"
#include "editor/sfdiskscript.h"
#include "editor/undohistory.h"
#include "mbr/companionfiles.h"
#include "mbr/ebrchainfile.h"
#include "mbr/gpt.h"
#include "mbr/gptcheck.h"
#include "mbr/gptfile.h"
#include "mbr/mbrimage.h"
#include "mbr/tablecheck.h"

// A save refused before anything was written, with its translated reason.
class EDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One "Update table": the panel's numbers for row k.
struct RowEdit {
  bool Active = false;
  ChsExtent Extent;
  int64_t Type = 0;
  int64_t StartSect = 0;
  int64_t SectCount = 0;
};
enum class EditOutcome {
  Done,
  ActiveCleared,  // done; the type may not be active, so the flag was cleared
  BeforeItsEbr,   // refused: a logical partition must start after its EBR
};

// What an sfdisk script did to the table.
struct ImportOutcome {
  std::optional<ScriptProblem> Problem;  // the script cannot be read
  bool NoGeometry = false;               // 0 heads or sectors per track: nothing taken
  int LogicalWithoutRoom = 0;            // a logical partition with no room for its EBR (its number); nothing taken
  bool Taken() const { return !Problem && !NoGeometry && LogicalWithoutRoom == 0; }
};

class EditorDocument {
 public:
  enum class Change { Loaded, Edited, Saved };
  using Listener = std::function<void(Change)>;
  void SetListener(Listener listener) { listener_ = std::move(listener); }

  // Loads an image and the chain and GPT files beside it. False when the file holds
  // fewer than 520 bytes: nothing changes then. A file that cannot be opened
  // raises EFileStreamError.
  bool Load(const std::string& name);
  bool Loaded() const { return loaded_; }
  // The file loaded or last saved to (what "Save" writes); empty after
  // ForgetFileName (the default image, which a save never writes back).
  const std::string& FileName() const { return fileName_; }
  void ForgetFileName() { fileName_.clear(); }
  // What became of the companion files beside the image at its load (the
  // GPT file's also at a save, which may part the image from it).
  const mbr::CompanionRead& ChainRead() const { return chainRead_; }
  const mbr::CompanionRead& GptRead() const { return gptRead_; }

  // The image as a save writes it (the rows' bytes in its entries), and as
  // loaded (its geometry as set, its entries as last saved).
  mbr::MbrImage Image() const;
  const mbr::MbrImage& LoadedImage() const { return image_; }
  mbr::DiskGeometry Geometry() const { return image_.Geometry(); }
  PanelGeometry PanelGeometryOf() const;
  // The chain of the logical partitions, when there is one.
  const std::optional<mbr::ChainFile>& Chain() const { return chain_; }
  // The GUID partition table of the GPT file beside the image, when it was
  // taken: its partitions (of its intact copy, the primary first; none when
  // neither is intact) and what the map draws of them.
  const std::optional<mbr::GptFile>& Gpt() const { return gpt_; }
  const std::vector<mbr::GptPartition>& GptPartitions() const { return gptPartitions_; }
  PartitionMapModel GptMap() const;

  // Rows 1 to RowCount(): the four entries, then the logical partitions in
  // chain order, their first sector counted from sector 0 of the disk.
  int RowCount() const { return mbr::kEntryCount + static_cast<int>(logicalRows_.size()); }
  const mbr::PartitionRow& Row(int k) const;
  static bool IsLogical(int k) { return k > mbr::kEntryCount; }
  // The EBR sector of logical row k.
  uint64_t EbrOf(int k) const;

  // "Update table" for row k. For entries 1 to 4 a set active flag clears
  // that of the other three first; the types 0x05, 0x0C and 0x0F are never
  // active.
  EditOutcome UpdateRow(int k, const RowEdit& edit);
  void SetGeometry(const mbr::DiskGeometry& geometry);
  // A logical partition in the largest free room of the extended partition
  // (type 0x83), its EBR 1 MiB or one track before it as the table is
  // aligned; its row number, or nullopt without a chain or without room.
  std::optional<int> AddLogical();
  bool CanAddLogical() const;
  void RemoveLogical(int k);

  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  void Undo();
  void Redo();
  bool Modified() const { return history_.Modified(); }
  // The state at hand counts as saved (the default image with its geometry set).
  void MarkSaved() { history_.MarkSaved(); }

  // The table check of the table as it would be saved, with the chain.
  const std::vector<mbr::Finding>& Findings() const { return findings_; }
  bool HasErrors() const { return mbr::HasErrors(findings_); }
  // The check of the GPT file's copies with the image's sector 0 as it would
  // be saved (its protective or hybrid MBR); none without a GPT.
  const std::vector<mbr::GptFinding>& GptFindings() const { return gptFindings_; }
  // What the partition map draws.
  PartitionMapModel Map() const;

  // The whole table as "sfdisk --dump" writes it, and a script taken into
  // the table (an edit that can be undone).
  std::string SfdiskScriptText() const;
  ImportOutcome ImportSfdiskScript(std::string_view text);

  // Writes the image, and the chain file beside it where there is a chain:
  // the chain file first, then the image, each through a file replacement;
  // when the image cannot be written the chain file is put back as it was,
  // so that both files are written or neither. EFileStreamError when a file
  // cannot be written, EDocumentError when the table has lost the extended
  // partition its chain starts at, or when a file of the chain file's name
  // is no chain file (it is never replaced). The GPT file beside the saved
  // image is read again: shown while it belongs to the image as saved.
  void SaveAs(const std::string& name);

 private:
  void TakeGpt(mbr::GptCompanion companion);
  void DecodeRows();         // all of them, at a load
  void DecodeLogicalRows();  // from the chain
  void Edited();
  void Show(const TableState& state);
  TableState State() const;
  void Check();
  void Tell(Change change) {
    if (listener_) listener_(change);
  }

  mbr::MbrImage image_;
  std::array<mbr::PartitionRow, mbr::kEntryCount> rows_{};
  std::optional<mbr::ChainFile> chain_;
  std::vector<mbr::PartitionRow> logicalRows_;
  std::vector<std::size_t> logicalRecords_;  // the record of each logical row
  mbr::CompanionRead chainRead_;
  mbr::CompanionRead gptRead_;
  std::optional<mbr::GptFile> gpt_;
  mbr::GptReading gptReading_;  // the GPT file's copies, each checked
  std::vector<mbr::GptPartition> gptPartitions_;
  std::vector<mbr::Finding> findings_;
  std::vector<mbr::GptFinding> gptFindings_;
  UndoHistory history_;
  std::string fileName_;
  bool loaded_ = false;
  Listener listener_;
};
