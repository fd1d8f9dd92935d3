/*
 * Keeps whole-state snapshots in one vector with an index for the current and one for the saved
 * step, so undo and redo only move an index.
 */
#include "editor/undohistory.h"

#include <algorithm>

bool TableState::operator==(const TableState& other) const {
  if (Rows != other.Rows || Geometry != other.Geometry || Chain.has_value() != other.Chain.has_value()) return false;
  if (!Chain) return true;
  const auto sameLink = [](const mbr::ChainLink& a, const mbr::ChainLink& b) {
    return a.Table == b.Table && a.Sector == b.Sector;
  };
  // The four-iterator std::equal also compares lengths, so a chain with one more link is unequal.
  return Chain->DiskSignature == other.Chain->DiskSignature && Chain->ExtendedStart == other.Chain->ExtendedStart &&
         std::equal(Chain->Records.begin(), Chain->Records.end(), other.Chain->Records.begin(),
                    other.Chain->Records.end(), sameLink);
}

void UndoHistory::Reset(const TableState& state) {
  states_.assign(1, state);
  current_ = 0;
  saved_ = 0;
}

void UndoHistory::Record(const TableState& state) {
  if (states_.empty()) {
    Reset(state);
    return;
  }
  if (state == states_[current_]) return;
  // With three states and current_ 0, only the first stays and the new one becomes index 1.
  states_.resize(current_ + 1);
  // The saved state was among the dropped steps: no step reaches it any more.
  if (saved_ != kNone && saved_ > current_) saved_ = kNone;
  states_.push_back(state);
  ++current_;
}

// The reference is good only until the next Record or Reset; with no states, at() throws.
const TableState& UndoHistory::Undo() {
  if (CanUndo()) --current_;
  return states_.at(current_);
}

const TableState& UndoHistory::Redo() {
  if (CanRedo()) ++current_;
  return states_.at(current_);
}
