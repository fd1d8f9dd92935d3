// Runs a built program for an end-to-end test: arguments, environment, bytes on
// standard input (or a pseudo-terminal), and what it wrote and returned.
// Programs are found in the folder named by MBR_BIN_DIR. A program that
// cannot be started (not reachable, not executable, its folder missing) is an
// exception naming the reason, never an exit code the program might give.
// Time bounds scale with MBR_TEST_TIME_FACTOR (testkit/timefactor.h).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/timefactor.h"

namespace e2e {

struct RunOptions {
  std::vector<std::string> args;
  // Variables set (or, with nullopt, removed) on top of the test's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdinBytes;             // closed after these bytes
  std::string workDir;                // empty: the test's current folder
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes, to make file writes fail
  bool terminal = false;  // run on a pseudo-terminal; stdinBytes are typed into it one by one
  // At a terminal: keys typed as units (each in one write, as a terminal sends
  // an arrow key's bytes), each once the program shows a question: it has
  // written something since the last key, not ending with a line end, and
  // is quiet.
  std::vector<std::string> terminalKeys;
  // A program silent this long (times MBR_TEST_TIME_FACTOR) is killed: it hangs.
  int timeoutMs = 20000;
  // Without a terminal: standard error into standard output's pipe, so that
  // `out` shows the order in which the two were written.
  bool mergeStderr = false;
  // Run as the user nobody when the test runs as root, so that file
  // permissions (a read-only folder) hold for the program as for a user.
  // That user must reach the program: see CopyProgramInto.
  bool unprivileged = false;

  // Without a terminal: standard output goes to this file (such as /dev/full)
  // instead of the pipe; `out` stays empty.
  std::string stdoutPath;
};

struct RunResult {
  std::string out;  // stdout (with a terminal: everything the terminal showed)
  std::string err;
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
};

inline std::string BinDir() {
  const char* d = std::getenv("MBR_BIN_DIR");
  if (!d) throw std::runtime_error("MBR_BIN_DIR is not set");
  return d;
}

inline std::string ProgramPath(const std::string& name) { return BinDir() + "/" + name; }

// A copy of the built program `name` in `folder`, executable by everyone, for
// a run as another user: the build folder may lie where only its owner can
// reach (a clone inside a private folder), the test's scratch folder need not.
inline std::string CopyProgramInto(const std::string& name, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path copy = folder / name;
  fs::copy_file(ProgramPath(name), copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy.string();
}

namespace detail {

// The child's report of a failed start, through a pipe that exec closes:
// the step and the system's reason.
[[noreturn]] inline void StartFailed(int reportFd, const std::string& step) {
  const std::string text = step + ": " + std::strerror(errno);
  [[maybe_unused]] const ssize_t ignored = ::write(reportFd, text.data(), text.size());
  ::_exit(127);
}

// In the parent: empty when the child reached exec; else, once it has
// ended, why it did not.
inline void AwaitStart(int reportFd, pid_t pid, const std::string& program) {
  std::string why;
  char buf[512];
  for (ssize_t n; (n = ::read(reportFd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    why.append(buf, static_cast<std::size_t>(n));
  }
  ::close(reportFd);
  if (why.empty()) return;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  throw std::runtime_error("cannot start " + program + ": " + why);
}

inline void ChildSetup(const std::string& program, const RunOptions& o, int reportFd) {
  for (const auto& [k, v] : o.env) {
    if (v) {
      ::setenv(k.c_str(), v->c_str(), 1);
    } else {
      ::unsetenv(k.c_str());
    }
  }
  // Without BIOS_DISKS the disk tools would see the machine's own disks; a test
  // that forgets it gets a disk that cannot be opened instead.
  if (!std::getenv("BIOS_DISKS")) ::setenv("BIOS_DISKS", "/nonexistent/no-disk-without-BIOS_DISKS", 1);
  if (!o.workDir.empty() && ::chdir(o.workDir.c_str()) != 0) StartFailed(reportFd, "chdir " + o.workDir);
  const bool asNobody = o.unprivileged && ::geteuid() == 0;
  if (asNobody) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      StartFailed(reportFd, "becoming the user nobody");
  }
  if (o.fileSizeLimit) {
    rlimit lim{*o.fileSizeLimit, *o.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  StartFailed(reportFd, asNobody ? "exec as the user nobody" : "exec");
}

inline void Finish(pid_t pid, RunResult& r) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

// Reads from the fds until both reach their end, feeding `input` to inFd; at a
// terminal (`typeSlowly`) one unit of `keys` at a time, each at a question.
// Kills `pid` when it hangs.
inline void Pump(pid_t pid, int outFd, int errFd, int inFd, const std::vector<std::string>& keys, RunResult& r,
                 bool typeSlowly, int timeoutMs) {
  // The disk tools drop keys typed before a question is on the screen, so a
  // key goes only to a question: new output that does not end its line. How
  // long the program took to get there does not matter.
  constexpr int kQuietMs = 100;
  std::string input;
  for (const auto& k : keys) input += k;
  std::size_t fed = 0;
  std::size_t nextKey = 0;
  std::size_t shownAtKey = 0;  // the screen's length when the last key was typed
  int quietMs = 0;
  if (inFd >= 0 && input.empty() && !typeSlowly) {
    ::close(inFd);
    inFd = -1;
  }
  int open = (outFd >= 0) + (errFd >= 0);
  while (open > 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    const bool wantInput = inFd >= 0 && fed < input.size();
    if (wantInput && !typeSlowly) fds[n++] = {inFd, POLLOUT, 0};
    const bool awaitingQuestion = typeSlowly && wantInput;
    const int ready = ::poll(fds, static_cast<nfds_t>(n), awaitingQuestion ? kQuietMs : timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && awaitingQuestion) {
      if (r.out.size() > shownAtKey && r.out.back() != '\n') {
        const std::string& key = keys[nextKey++];
        if (::write(inFd, key.data(), key.size()) == static_cast<ssize_t>(key.size())) fed += key.size();
        shownAtKey = r.out.size();
        quietMs = 0;
        continue;
      }
      quietMs += kQuietMs;
      if (quietMs < timeoutMs) continue;
    }
    if (ready > 0) quietMs = 0;
    if (ready == 0) {
      ::kill(pid, SIGKILL);  // the program hangs; the test sees the signal and the missing output
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR))) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = ::write(inFd, input.data() + fed, input.size() - fed);
        if (w > 0) fed += static_cast<std::size_t>(w);
        if (w < 0 || fed == input.size()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[4096];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (fds[i].fd == outFd ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
        --open;
      }
    }
  }
  if (outFd >= 0) ::close(outFd);
  if (errFd >= 0) ::close(errFd);
  if (inFd >= 0) ::close(inFd);
}

}  // namespace detail

inline RunResult Run(const std::string& program, const RunOptions& o = {}) {
  ::signal(SIGPIPE, SIG_IGN);
  RunResult r;
  const int timeoutMs = testkit::ScaledMs(o.timeoutMs);
  int errPipe[2], report[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (o.terminal) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) {
      ::dup2(errPipe[1], 2);
      detail::ChildSetup(program, o, report[1]);
    }
    ::close(errPipe[1]);
    ::close(report[1]);
    try {
      detail::AwaitStart(report[0], pid, program);
    } catch (...) {
      ::close(errPipe[0]);
      ::close(master);
      throw;
    }
    std::vector<std::string> keys = o.terminalKeys;
    if (keys.empty())
      for (const char c : o.stdinBytes) keys.emplace_back(1, c);
    detail::Pump(pid, master, errPipe[0], ::dup(master), keys, r, true, timeoutMs);
    detail::Finish(pid, r);
    return r;
  }
  int inPipe[2], outPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    if (o.stdoutPath.empty()) {
      ::dup2(outPipe[1], 1);
    } else {
      const int fd = ::open(o.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) detail::StartFailed(report[1], "open " + o.stdoutPath);
      ::dup2(fd, 1);
    }
    ::dup2(o.mergeStderr ? outPipe[1] : errPipe[1], 2);
    detail::ChildSetup(program, o, report[1]);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ::close(report[1]);
  try {
    detail::AwaitStart(report[0], pid, program);
  } catch (...) {
    for (const int fd : {inPipe[1], outPipe[0], errPipe[0]}) ::close(fd);
    throw;
  }
  detail::Pump(pid, outPipe[0], errPipe[0], inPipe[1], {o.stdinBytes}, r, false, timeoutMs);
  detail::Finish(pid, r);
  return r;
}

// A system tool (sfdisk, mkfs.*, fsck.*) by its name: the first of the usual
// folders that holds it, else the name itself for the PATH.
inline std::string SystemTool(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const std::string p = std::string(dir) + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return name;
}

// Runs a system tool with `input` on its standard input, allowing it a
// minute (tools that write whole file systems take their time).
inline RunResult RunSystemTool(const std::string& name, std::vector<std::string> args,
                               const std::string& input = "") {
  RunOptions o;
  o.args = std::move(args);
  o.stdinBytes = input;
  o.timeoutMs = 60000;
  return Run(SystemTool(name), o);
}

}  // namespace e2e
