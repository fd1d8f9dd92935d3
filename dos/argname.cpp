#include "dos/argname.h"

#include <vector>

#include "dos/cp437.h"

namespace dos {

namespace {

// Length of the UTF-8 sequence at `pos` when it is valid, else 1 (a lone byte).
std::size_t SequenceLength(std::string_view s, std::size_t pos) {
  const auto b = static_cast<uint8_t>(s[pos]);
  const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (pos + n > s.size()) return 1;
  if (!Utf8ToCp437(s.substr(pos, n)) && n > 1) {
    // Valid but not in CP437, or invalid: only a well-formed sequence moves as one unit.
    for (std::size_t i = 1; i < n; ++i)
      if ((static_cast<uint8_t>(s[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::string ApplyNameRule(std::string_view utf8, const NameRule& rule) {
  // A NUL cannot occur in an argument, so it stands in for each character the
  // rule must not see; the rules only keep a prefix, append or upper-case, so
  // the stand-ins come back in their order.
  std::string cp437;
  std::vector<std::string> kept;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t n = SequenceLength(utf8, pos);
    const std::string_view unit = utf8.substr(pos, n);
    const auto converted = Utf8ToCp437(unit);
    if (converted && unit.front() != '\0') {
      cp437 += *converted;
    } else {
      cp437 += '\0';
      kept.emplace_back(unit);
    }
    pos += n;
  }
  const std::string ruled = rule(cp437);
  std::string out;
  std::size_t next = 0;
  for (const char ch : ruled) {
    if (ch == '\0' && next < kept.size()) {
      out += kept[next++];
    } else {
      out += Cp437ToUtf8(std::string_view(&ch, 1));
    }
  }
  return out;
}

}  // namespace dos
