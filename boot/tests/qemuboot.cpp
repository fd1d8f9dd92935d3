#include "boot/tests/qemuboot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "testkit/timefactor.h"

namespace boottest {

namespace {

using Clock = std::chrono::steady_clock;

// The colour text screen: 80 x 25 cells of character and attribute at 0xB8000.
constexpr unsigned kTextScreen = 0xB8000;
constexpr int kColumns = 80;
constexpr int kRows = 25;

// Starts a program with standard input from /dev/null and its output into
// `logFile` (or discarded when empty); returns its id, or -1.
pid_t Start(const std::vector<std::string>& args, const std::string& logFile) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = logFile.empty() ? ::open("/dev/null", O_WRONLY)
                                  : ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Waits for a started program for at most `limit`; its exit status, or
// nullopt while it still runs.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit * testkit::TimeFactor();
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A connection to QEMU's machine protocol on a Unix socket.
class QmpConnection {
 public:
  ~QmpConnection() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Connected() const { return fd_ >= 0; }

  // One try to connect and negotiate; false while QEMU has not opened the socket.
  bool TryConnect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    // QEMU greets first; commands are taken after the capabilities handshake.
    if (!ReadLineWith("\"QMP\"") || !Command(R"({"execute":"qmp_capabilities"})")) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    return true;
  }

  // Sends one command and waits for its answer; true for a "return".
  bool Command(const std::string& json) {
    const std::string line = json + "\n";
    if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return false;
    for (;;) {
      std::string reply;
      if (!ReadLine(reply)) return false;
      // Events may come between a command and its answer.
      if (reply.find("\"return\"") != std::string::npos) return true;
      if (reply.find("\"error\"") != std::string::npos) return false;
    }
  }

 private:
  bool ReadLineWith(const std::string& text) {
    std::string line;
    return ReadLine(line) && line.find(text) != std::string::npos;
  }

  // One line of the protocol, waiting at most two seconds for it (times the
  // test time factor, as every bound here).
  bool ReadLine(std::string& line) {
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, testkit::ScaledMs(2000)) <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  int fd_ = -1;
  std::string buffer_;
};

// The characters of the text screen, one line of 80 per row.
std::string ScreenText(const std::string& video) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const char c = video[static_cast<std::size_t>(2 * (row * kColumns + col))];
      text += (c >= 0x20 && c < 0x7F) ? c : ' ';
    }
    text += '\n';
  }
  return text;
}

// Reads the text screen into `screen`; false when QEMU did not save it.
bool ReadScreen(QmpConnection& qmp, const std::string& dumpFile, std::string& screen) {
  const std::size_t size = 2 * kColumns * kRows;
  std::ostringstream cmd;
  cmd << R"({"execute":"pmemsave","arguments":{"val":)" << kTextScreen << R"(,"size":)" << size
      << R"(,"filename":")" << dumpFile << R"("}})";
  if (!qmp.Command(cmd.str())) return false;
  std::ifstream in(dumpFile, std::ios::binary);
  std::string video(size, '\0');
  if (!in.read(video.data(), static_cast<std::streamsize>(size))) return false;
  screen = ScreenText(video);
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> FindQemu(std::string& why) {
  for (const char* name : {"qemu-system-x86_64", "qemu-system-i386"}) {
    if (!OnPath(name)) continue;
    const pid_t pid = Start({name, "-version"}, "");
    if (pid < 0) continue;
    const std::optional<int> status = WaitFor(pid, std::chrono::seconds(10));
    if (!status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      continue;
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return std::string(name);
  }
  why = "neither qemu-system-x86_64 nor qemu-system-i386 runs here (package qemu-system-x86)";
  return std::nullopt;
}

BootOutcome BootImage(const std::string& qemu, const std::string& image, const std::string& workDir,
                      const std::function<bool(const std::string&)>& awaited, std::chrono::milliseconds limit) {
  const std::string socket = workDir + "/qmp.sock";
  const std::string logFile = workDir + "/qemu.log";
  const std::string dumpFile = workDir + "/screen.bin";
  BootOutcome outcome;
  if (socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
    outcome.log = socket + ": too long a name for a Unix socket (set TMPDIR to a shorter folder)";
    return outcome;
  }
  ::unlink(socket.c_str());
  // No network card or other default devices, so SeaBIOS tries the disk alone;
  // the standard VGA card keeps the text screen at 0xB8000.
  const pid_t pid = Start({qemu, "-accel", "tcg", "-nodefaults", "-vga", "std", "-display", "none", "-m", "32",
                           "-no-reboot", "-boot", "c", "-drive", "file=" + image + ",format=raw,if=ide",
                           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-qmp",
                           "unix:" + socket + ",server=on,wait=off"},
                          logFile);
  if (pid < 0) {
    outcome.log = "cannot start " + qemu;
    return outcome;
  }

  QmpConnection qmp;
  const auto end = Clock::now() + limit * testkit::TimeFactor();
  for (;;) {
    if (const std::optional<int> status = WaitFor(pid, std::chrono::milliseconds(0))) {
      outcome.exited = true;
      outcome.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
      break;
    }
    if (!qmp.Connected()) {
      qmp.TryConnect(socket);
    } else if (std::string screen; ReadScreen(qmp, dumpFile, screen)) {
      outcome.screen = screen;
      if (awaited(screen)) break;
    }
    if (Clock::now() >= end) {
      outcome.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  if (!outcome.exited) {
    // A guest that did not end QEMU itself is stopped: asked first, then killed.
    if (qmp.Connected()) qmp.Command(R"({"execute":"quit"})");
    if (!WaitFor(pid, std::chrono::seconds(5))) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  outcome.log = ReadAll(logFile);
  return outcome;
}

}  // namespace boottest
