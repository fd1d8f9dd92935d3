// The steps of editing one loaded image, for Undo and Redo and for knowing
// whether there is anything left to save. A step is the whole state that an
// edit can change: the four decoded rows (with their stored bytes), the
// geometry header and the chain of the logical partitions. No Qt here.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <optional>

#include "mbr/ebrchainfile.h"
#include "mbr/mbrimage.h"

struct TableState {
  std::array<mbr::PartitionRow, mbr::kEntryCount> Rows{};
  mbr::DiskGeometry Geometry{};
  std::optional<mbr::ChainFile> Chain;

  bool operator==(const TableState& other) const;
};

class UndoHistory {
 public:
  // Forgets every step: state is the one just loaded, and it counts as saved.
  void Reset(const TableState& state);
  bool Empty() const { return states_.empty(); }

  // A new state after an edit. One equal to the current state is no step; any
  // steps that were undone are dropped, as in every editor.
  void Record(const TableState& state);

  bool CanUndo() const { return !states_.empty() && current_ > 0; }
  bool CanRedo() const { return current_ + 1 < states_.size(); }
  // Moves one step back or forward and gives the state there; the caller checks
  // CanUndo / CanRedo first.
  const TableState& Undo();
  const TableState& Redo();
  const TableState& Current() const { return states_.at(current_); }

  // The current state has been written to a file.
  void MarkSaved() { saved_ = current_; }
  // True when the current state differs from the one last loaded or saved:
  // undoing back to it makes the image unmodified again.
  bool Modified() const { return !states_.empty() && current_ != saved_; }

 private:
  // No saved state among the steps (it was dropped by a later edit).
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<TableState> states_;
  std::size_t current_ = 0;
  std::size_t saved_ = kNone;
};
