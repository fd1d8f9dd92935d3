#include "mirkdale/protocolfile.h"

#include <span>

namespace dos {

namespace {

// About this much is gathered before it is written.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

void ProtocolFile::Line(std::size_t indent, std::string_view text) {
  pending_.append(indent, ' ');
  const std::size_t from = pending_.size();
  pending_ += text;
  for (std::size_t at = pending_.find_first_of("\r\n", from); at != std::string::npos;
       at = pending_.find_first_of("\r\n", at + 1))
    pending_[at] = ' ';
  pending_ += "\r\n";
  if (pending_.size() >= kChunk) Flush();
}

void ProtocolFile::Commit() {
  Flush();
  file_.Commit();
}

void ProtocolFile::Flush() {
  file_.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size()));
  pending_.clear();
}

}  // namespace dos
