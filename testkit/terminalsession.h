// A program on a pseudo-terminal, driven step by step as a user at a terminal
// drives it: keys typed at chosen moments, waiting for what the screen shows.
// The waits' bounds scale with MBR_TEST_TIME_FACTOR.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

#include "testkit/runprogram.h"

namespace e2e {

class TerminalSession {
 public:
  // Starts `program` with the options' arguments, environment and folder.
  // `typedBeforeStart` is in the terminal's input before the program runs:
  // the child waits for it, so no start-up is ever quick enough to miss it.
  TerminalSession(const std::string& program, const RunOptions& o, const std::string& typedBeforeStart = "") {
    ::signal(SIGPIPE, SIG_IGN);
    int typed[2], report[2];
    if (::pipe2(err_, O_CLOEXEC) != 0 || ::pipe2(typed, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      ::dup2(err_[1], 2);
      ::close(typed[1]);
      char done;
      while (::read(typed[0], &done, 1) < 0 && errno == EINTR) {
      }
      detail::ChildSetup(program, o, report[1]);
    }
    ::close(err_[1]);
    ::close(typed[0]);
    ::close(report[1]);
    if (!typedBeforeStart.empty()) Type(typedBeforeStart);
    ::close(typed[1]);  // the child goes on
    try {
      detail::AwaitStart(report[0], pid_, program);
    } catch (...) {
      finished_ = true;
      ::close(err_[0]);
      ::close(master_);
      throw;
    }
  }
  ~TerminalSession() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      Finish(0);
    }
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Types `keys` in one piece, as a terminal sends them.
  void Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot type into the terminal");
  }

  // Reads the screen until `text` has appeared on it; false when it has not
  // within the time or the program has ended.
  bool WaitFor(const std::string& text, int timeoutMs = 10000) {
    const auto end = Deadline(testkit::ScaledMs(timeoutMs));
    while (screen_.find(text) == std::string::npos) {
      if (ReadScreen(end) != Read::Data) return false;
    }
    return true;
  }

  // Waits for the program's end (killing it when it is still running after
  // `timeoutMs`) and gives everything the terminal showed, standard error and
  // the exit.
  RunResult Finish(int timeoutMs = 10000) {
    const auto end = Deadline(testkit::ScaledMs(timeoutMs));
    for (Read r; (r = ReadScreen(end)) != Read::End;) {
      if (r == Read::Timeout) {
        ::kill(pid_, SIGKILL);
        break;
      }
    }
    RunResult r;
    r.out = screen_;
    char buf[4096];
    for (ssize_t n; (n = ::read(err_[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
    ::close(err_[0]);
    ::close(master_);
    detail::Finish(pid_, r);
    finished_ = true;
    return r;
  }

 private:
  enum class Read { Data, Timeout, End };
  using Clock = std::chrono::steady_clock;

  static Clock::time_point Deadline(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

  // One read of the screen; End once the program has closed the terminal.
  Read ReadScreen(Clock::time_point end) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p{master_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return Read::Timeout;
      char buf[4096];
      const ssize_t n = ready < 0 ? -1 : ::read(master_, buf, sizeof buf);
      if (n <= 0) return Read::End;  // EIO: no process holds the terminal any more
      screen_.append(buf, static_cast<std::size_t>(n));
      return Read::Data;
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int err_[2] = {-1, -1};
  std::string screen_;
  bool finished_ = false;
};

}  // namespace e2e
