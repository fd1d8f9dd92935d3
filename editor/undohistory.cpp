#include "editor/undohistory.h"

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
  states_.resize(current_ + 1);
  // The saved state was among the dropped steps: no step reaches it any more.
  if (saved_ != kNone && saved_ > current_) saved_ = kNone;
  states_.push_back(state);
  ++current_;
}

const TableState& UndoHistory::Undo() {
  if (CanUndo()) --current_;
  return states_.at(current_);
}

const TableState& UndoHistory::Redo() {
  if (CanRedo()) ++current_;
  return states_.at(current_);
}
