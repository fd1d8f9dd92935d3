// Boots a raw disk image in QEMU with its own PC BIOS (SeaBIOS) and watches
// it: the guest ends QEMU through the isa-debug-exit port, and the text
// screen is read from video memory through QEMU's machine protocol (QMP).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace boottest {

// A QEMU for PCs that starts on this machine, or nullopt (with the reason in
// `why`) when there is none.
std::optional<std::string> FindQemu(std::string& why);

struct BootOutcome {
  bool exited = false;   // QEMU ended by itself: the guest wrote the exit port, or QEMU failed
  int exitCode = -1;     // when exited: (port value << 1) | 1 for a guest exit
  bool timedOut = false; // the time ran out before either awaited event
  std::string screen;    // the last text screen read, 25 lines of 80 characters
  std::string log;       // what QEMU wrote to standard output and error
};

// Boots `image` and waits until QEMU exits, `awaited` is true for the text
// screen, or `limit` (times MBR_TEST_TIME_FACTOR) has passed; a QEMU still
// running then is ended.
BootOutcome BootImage(const std::string& qemu, const std::string& image, const std::string& workDir,
                      const std::function<bool(const std::string&)>& awaited, std::chrono::milliseconds limit);

}  // namespace boottest
