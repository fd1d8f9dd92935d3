#include "dos/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/cp437.h"

namespace dos {

namespace {

// Blocks of about this size go out at once when the screen is no terminal.
constexpr std::size_t kBlockBytes = 64 * 1024;

int ReadByte(int fd) {
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

ScreenWriteError::ScreenWriteError(int err)
    : std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(err)), errno_(err) {}

Console::Console(int outFd, int inFd) : out_(outFd), in_(inFd), lineBuffered_(::isatty(outFd) == 1) {}

Console::~Console() { Flush(); }

void Console::Flush() {
  std::string_view bytes = pending_;
  while (!bytes.empty()) {
    const ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The screen is gone (a full disk, a closed pipe): remembered, so that
      // the tool ends with an error instead of reporting success.
      if (writeError_ == 0) writeError_ = n < 0 ? errno : EIO;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
}

void Console::Write(std::string_view cp437) { pending_ += Cp437ToScreen(cp437); }

void Console::WriteUtf8(std::string_view utf8) { pending_ += Utf8ToScreen(utf8); }

void Console::EndLine() {
  pending_ += '\n';
  if (lineBuffered_ || pending_.size() >= kBlockBytes) Flush();
}

int Console::ReadKey() {
  // A screen that has failed never gets an answer: the question was not seen.
  if (writeError_ != 0) throw ScreenWriteError(writeError_);
  termios saved{};
  if (!::isatty(in_) || ::tcgetattr(in_, &saved) != 0) {
    Flush();  // the question is on the screen before the answer is awaited
    if (writeError_ != 0) throw ScreenWriteError(writeError_);
    return ReadByte(in_);
  }
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSAFLUSH drops what was typed before the question is shown (a key
  // pressed early, or left over from an earlier command), so only a key
  // pressed while the question is on the screen answers it.
  const bool switched = ::tcsetattr(in_, TCSAFLUSH, &raw) == 0;
  // TCSAFLUSH empties only what the terminal has already taken in; a key
  // still on its way from the terminal (in the kernel's queue, as on a busy
  // machine) would arrive after it and answer. tcflush drops that too.
  if (switched) ::tcflush(in_, TCIFLUSH);
  Flush();
  if (writeError_ != 0) {
    if (switched) ::tcsetattr(in_, TCSANOW, &saved);
    throw ScreenWriteError(writeError_);
  }
  if (!switched) return ReadByte(in_);
  const int key = ReadByte(in_);
  // The rest of a key that sends several bytes (an arrow, a function key, a
  // UTF-8 letter) must not answer the next question or reach the shell.
  ::tcflush(in_, TCIFLUSH);
  ::tcsetattr(in_, TCSANOW, &saved);
  return key;
}

}  // namespace dos
