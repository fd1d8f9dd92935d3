#include "editor/undohistory.h"

#include <gtest/gtest.h>

namespace {

TableState State(uint8_t firstByte, uint16_t cylinders = 1000) {
  TableState s;
  s.Rows[0].Raw[0] = firstByte;
  s.Geometry = mbr::DiskGeometry{cylinders, 255, 63, 512};
  return s;
}

}  // namespace

TEST(UndoHistory, StepsBackAndForthAndKnowsWhatIsSaved) {
  UndoHistory h;
  EXPECT_FALSE(h.Modified());
  EXPECT_FALSE(h.CanUndo());
  h.Reset(State(0));
  EXPECT_FALSE(h.Modified());
  h.Record(State(1));
  h.Record(State(2, 5000));  // a geometry change is a step as well
  EXPECT_TRUE(h.Modified());
  EXPECT_EQ(h.Undo(), State(1));
  EXPECT_EQ(h.Undo(), State(0));
  EXPECT_FALSE(h.Modified());  // back where it was loaded
  EXPECT_FALSE(h.CanUndo());
  EXPECT_EQ(h.Redo(), State(1));
  EXPECT_TRUE(h.Modified());
  h.MarkSaved();
  EXPECT_FALSE(h.Modified());
  EXPECT_TRUE(h.CanRedo());
  EXPECT_EQ(h.Redo(), State(2, 5000));
  EXPECT_TRUE(h.Modified());
  EXPECT_FALSE(h.CanRedo());
}

TEST(UndoHistory, AnEditDropsWhatWasUndoneAndAnEqualStateIsNoStep) {
  UndoHistory h;
  h.Reset(State(0));
  h.Record(State(0));  // "Update table" without a change
  EXPECT_FALSE(h.CanUndo());
  EXPECT_FALSE(h.Modified());
  h.Record(State(1));
  h.Record(State(2));
  h.MarkSaved();
  h.Undo();
  h.Undo();
  h.Record(State(3));  // the saved state 2 cannot be reached any more
  EXPECT_FALSE(h.CanRedo());
  EXPECT_TRUE(h.Modified());
  EXPECT_EQ(h.Undo(), State(0));
  EXPECT_TRUE(h.Modified());
  // A new image forgets every step.
  h.Reset(State(9));
  EXPECT_FALSE(h.CanUndo());
  EXPECT_FALSE(h.CanRedo());
  EXPECT_FALSE(h.Modified());
}
