// Running a program for an end-to-end test: a program that cannot be started
// is never taken for one that ran and returned an exit code.
#include "testkit/runprogram.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace {

TEST(RunProgram, AProgramThatCannotStartIsAnErrorNotAnExitCode) {
  const testkit::ScratchFolder scratch("runprogram");
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "at a terminal" : "with pipes");
    e2e::RunOptions o;
    o.terminal = terminal;
    try {
      e2e::Run((scratch / "missing").string(), o);
      ADD_FAILURE() << "a missing program ran";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("missing: exec: No such file or directory"), std::string::npos) << e.what();
    }
    o.workDir = (scratch / "no-folder").string();
    EXPECT_THROW(e2e::Run("/bin/sh", o), std::runtime_error);
  }
  // A program's own 127 is its exit code.
  e2e::RunOptions o;
  o.args = {"-c", "exit 127"};
  EXPECT_EQ(e2e::Run("/bin/sh", o).exitCode, 127);
}

}  // namespace
