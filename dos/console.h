// The DOS console on a Linux terminal: CP437 lines shown in UTF-8 with LF line
// ends, and single key presses without echo.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dos {

// The screen (standard output) could not be written: the tool ends at once
// rather than ask a question nobody can see or report work nobody can read.
class ScreenWriteError : public std::runtime_error {
 public:
  explicit ScreenWriteError(int err);
  int Errno() const { return errno_; }

 private:
  int errno_;
};

// What the tools' logic sees of the console; tests put a scripted one in its place.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // CP437 text without a line end (for a prompt).
  virtual void Write(std::string_view cp437) = 0;
  // UTF-8 text such as a file name from the command line.
  virtual void WriteUtf8(std::string_view utf8) = 0;
  virtual void EndLine() = 0;
  // One key press; -1 at the end of input (which is no "y").
  virtual int ReadKey() = 0;
  // Hands everything written so far to the screen (before a line on standard error).
  virtual void Flush() {}
  // The errno of the first write to the screen that failed, else 0.
  virtual int WriteError() const { return 0; }

  void WriteLine(std::string_view cp437) {
    Write(cp437);
    EndLine();
  }
};

// The screen is written as stdio would: each line in one piece at a terminal,
// in large blocks otherwise (a long report into a pipe or file costs one
// system call per block, not two per line). The rest goes out before a key is
// read, on Flush() and when the console ends.
class Console : public Terminal {
 public:
  explicit Console(int outFd = 1, int inFd = 0);
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Write(std::string_view cp437) override;
  void WriteUtf8(std::string_view utf8) override;
  void EndLine() override;
  void Flush() override;
  int WriteError() const override { return writeError_; }

  // One key, no echo, no Enter. At a terminal the line discipline is switched
  // off for that one byte (Ctrl-C arrives as a key, not a signal, so the
  // terminal is always restored), and input typed before the question and
  // beyond that key is dropped; otherwise one byte of input is read.
  // End of input or a read error gives -1. A screen that has failed throws
  // ScreenWriteError instead: the question was never seen.
  int ReadKey() override;

 private:
  int out_;
  int in_;
  bool lineBuffered_;
  int writeError_ = 0;
  std::string pending_;
};

}  // namespace dos
