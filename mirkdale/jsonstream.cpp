#include "mirkdale/jsonstream.h"

#include <unistd.h>

#include <cerrno>

namespace dos {

namespace {

// About this much is gathered before it is written.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

JsonStream::JsonStream(int fd) : fd_(fd) { buffer_.reserve(kBlockBytes + 4096); }

JsonStream::~JsonStream() { Flush(); }

void JsonStream::Next(std::string_view key) {
  if (!levels_.empty()) {
    Level& level = levels_.back();
    buffer_ += level.Empty ? "\n" : ",\n";
    level.Empty = false;
    Indent(levels_.size());
    if (!level.Array) {
      buffer_ += '"';
      buffer_ += key;
      buffer_ += "\": ";
    }
  }
}

void JsonStream::OpenObject(std::string_view key) {
  Next(key);
  buffer_ += '{';
  levels_.push_back({false, true});
}

void JsonStream::OpenArray(std::string_view key) {
  Next(key);
  buffer_ += '[';
  levels_.push_back({true, true});
}

void JsonStream::Close() {
  if (levels_.empty()) return;
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.Empty) {
    buffer_ += '\n';
    Indent(levels_.size());
  }
  buffer_ += level.Array ? ']' : '}';
  if (levels_.empty()) buffer_ += '\n';  // the document ends with a line end
  Spill();
}

void JsonStream::CloseTo(std::size_t depth) {
  while (levels_.size() > depth) Close();
}

void JsonStream::Value(const nlohmann::ordered_json& value) {
  // Texts from the disk are CP437 turned into UTF-8; a byte that still is no
  // UTF-8 is written as U+FFFD rather than ending the run. A dumped value
  // holds line ends only between its parts (never inside a string), so each
  // gets the indent of the place the value stands at.
  const std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) break;
    buffer_.append(text, from, end + 1 - from);
    Indent(levels_.size());
    from = end + 1;
  }
  buffer_.append(text, from, std::string::npos);
  Spill();
}

void JsonStream::Member(std::string_view key, const nlohmann::ordered_json& value) {
  Next(key);
  Value(value);
}

void JsonStream::Element(const nlohmann::ordered_json& value) {
  Next({});
  Value(value);
}

void JsonStream::Spill() {
  if (buffer_.size() >= kBlockBytes) Flush();
}

void JsonStream::Flush() {
  std::string_view rest = buffer_;
  while (!rest.empty() && error_ == 0) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // The reader is gone or the disk is full: remembered, so that the run
    // ends with an error; the files are written all the same.
    if (n <= 0) error_ = n < 0 ? errno : EIO;
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
}

}  // namespace dos
