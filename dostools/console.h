// The DOS console on a Linux terminal: CP437 lines shown in UTF-8 with LF line
// ends, and single key presses without echo.
#pragma once

#include <string>
#include <string_view>

namespace dos {

class Console {
 public:
  explicit Console(int outFd = 1, int inFd = 0) : out_(outFd), in_(inFd) {}

  // CP437 text without a line end (for a prompt), and with one.
  void Write(std::string_view cp437);
  void WriteLine(std::string_view cp437);
  // UTF-8 text such as a file name from the command line.
  void WriteUtf8(std::string_view utf8);
  void EndLine();

  // One key, no echo, no Enter. At a terminal the line discipline is switched
  // off for that one byte (Ctrl-C arrives as a key, not a signal, so the
  // terminal is always restored); otherwise one byte of input is read.
  // End of input or a read error gives -1, which is no "y".
  int ReadKey();

 private:
  void Put(std::string_view utf8);
  int out_;
  int in_;
};

}  // namespace dos
