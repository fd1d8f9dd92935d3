// The default message beep of the number controls (QApplication::beep()),
// counted so that tests can see that a control beeped.
#pragma once

namespace controls {

void DefaultBeep();
// Number of DefaultBeep calls since the program started.
int BeepCount();

}  // namespace controls
