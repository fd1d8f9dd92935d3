// The search's progress on a terminal, and Ctrl-C as the way to end it. The
// line goes to standard error, and only when that is a terminal: a report
// written into a pipe or file never holds it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>

namespace dos {

// "Searching for lost partitions: 42% of the disk, 3 partitions found"
std::string ProgressText(uint64_t position, uint64_t sectors, std::size_t found);

class ProgressLine {
 public:
  explicit ProgressLine(int fd = 2);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Rewrites the line, at most a few times a second.
  void Show(uint64_t position, uint64_t sectors, std::size_t found);
  // Blanks the line again, so the report goes on where it stood.
  void Clear();

 private:
  void Put(const std::string& text);
  int fd_;
  bool terminal_;
  std::size_t shown_ = 0;  // length of the line on the terminal
  std::chrono::steady_clock::time_point last_{};
};

// While it lives, Ctrl-C (SIGINT) only asks the search to end.
class InterruptRequest {
 public:
  InterruptRequest();
  ~InterruptRequest();
  InterruptRequest(const InterruptRequest&) = delete;
  InterruptRequest& operator=(const InterruptRequest&) = delete;
  bool Requested() const;

 private:
  struct sigaction previous_{};
};

}  // namespace dos
