// How much longer than on an idle machine a test may wait for a program, a
// window or a key: MBR_TEST_TIME_FACTOR, a whole number (1 when not set). The
// bounds it scales only catch a hang; no result depends on them, so a busy
// machine (CI) may raise it without changing what a test asserts.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testkit {

inline int TimeFactor() {
  const char* text = std::getenv("MBR_TEST_TIME_FACTOR");
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  const long factor = std::strtol(text, &end, 10);
  // A factor that cannot be read is a mistake in the test command, not a
  // reason to wait as long as on an idle machine.
  if (*end != '\0' || factor < 1 || factor > 1000)
    throw std::runtime_error(std::string("MBR_TEST_TIME_FACTOR must be a whole number from 1 to 1000, not \"") +
                             text + "\"");
  return static_cast<int>(factor);
}

// `ms` milliseconds on an idle machine, scaled by the factor.
inline int ScaledMs(int ms) { return ms * TimeFactor(); }

}  // namespace testkit
