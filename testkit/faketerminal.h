// The fake terminal of the disk tools' tests: it records the lines written to
// it and answers key prompts from a script.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"

namespace testkit {

// A console that records lines and answers prompts from a script.
class ScriptedTerminal : public dos::Terminal {
 public:
  explicit ScriptedTerminal(std::string keys = {}) : keys_(std::move(keys)) {}
  void Write(std::string_view t) override { current_ += t; }
  void WriteUtf8(std::string_view t) override { current_ += t; }
  void EndLine() override {
    lines.push_back(current_);
    current_.clear();
  }
  int ReadKey() override {
    ++keysRead;
    if (next_ >= keys_.size()) return -1;
    return static_cast<unsigned char>(keys_[next_++]);
  }
  bool Shows(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::vector<std::string> lines;
  int keysRead = 0;

 private:
  std::string keys_;
  std::size_t next_ = 0;
  std::string current_;
};

}  // namespace testkit
