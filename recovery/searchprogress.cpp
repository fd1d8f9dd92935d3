/*
 * Draws one self-overwriting status line on a terminal and turns SIGINT into a flag the caller
 * polls. Show and Clear share the length of the text last drawn, so each blanks what is left of
 * it. The handler and InterruptRequest share one process-wide flag, so only one request should
 * live at a time.
 */
#include "recovery/searchprogress.h"

#include <unistd.h>

#include <cerrno>

namespace dos {

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void OnInterrupt(int) { interruptRequested = 1; }

constexpr auto kInterval = std::chrono::milliseconds(200);

}  // namespace

std::string ProgressText(uint64_t position, uint64_t sectors, std::size_t found) {
  // Zero sectors count as done, which also avoids dividing by zero; 50 of 200 gives 5000 / 200 =
  // 25.
  const uint64_t percent = sectors == 0 ? 100 : position >= sectors ? 100 : position * 100 / sectors;
  return "Searching for lost partitions: " + std::to_string(percent) + "% of the disk, " + std::to_string(found) +
         (found == 1 ? " partition found" : " partitions found");
}

ProgressLine::ProgressLine(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Put(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; the search goes on
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ProgressLine::Show(uint64_t position, uint64_t sectors, std::size_t found) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // With no line standing, at first or after Clear, the interval is not waited out.
  if (shown_ != 0 && now - last_ < kInterval) return;
  last_ = now;
  const std::string text = ProgressText(position, sectors, found);
  // Carriage return, the text, and blanks over what a longer line left.
  std::string line = "\r" + text;
  // A 58-character text after one of 60 gets two blanks.
  if (text.size() < shown_) line += std::string(shown_ - text.size(), ' ');
  Put(line);
  shown_ = text.size();
}

void ProgressLine::Clear() {
  if (!terminal_ || shown_ == 0) return;
  Put("\r" + std::string(shown_, ' ') + "\r");
  shown_ = 0;
}

InterruptRequest::InterruptRequest() {
  // Cleared before the handler is installed, so an earlier Ctrl-C does not count and a new one is
  // not lost.
  interruptRequested = 0;
  struct sigaction action{};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous_);
}

InterruptRequest::~InterruptRequest() { ::sigaction(SIGINT, &previous_, nullptr); }

bool InterruptRequest::Requested() const { return interruptRequested != 0; }

}  // namespace dos
