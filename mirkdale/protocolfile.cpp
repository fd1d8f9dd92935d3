#include "mirkdale/protocolfile.h"

#include <cstring>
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
  // Lines from the disk are rare; two memchr passes find none in the rest quickly.
  if (std::memchr(text.data(), '\r', text.size()) || std::memchr(text.data(), '\n', text.size())) {
    for (std::size_t at = from; at < pending_.size(); ++at)
      if (pending_[at] == '\r' || pending_[at] == '\n') pending_[at] = ' ';
  }
  pending_ += "\r\n";
  if (pending_.size() >= kChunk) Flush();
}

void ProtocolFile::Commit() {
  Flush();
  file_.Commit(batch_);
}

void ProtocolFile::Flush() {
  file_.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size()));
  pending_.clear();
}

}  // namespace dos
