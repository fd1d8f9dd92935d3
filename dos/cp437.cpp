#include "dos/cp437.h"

#include <array>
#include <cstring>

#include "mbr/utf8.h"

namespace dos {

namespace {

// The glyph of every CP437 byte as the screen shows it: the control range and
// 0x7F as the symbols of the PC character set, 0x00 as a blank.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using mbr::AppendUtf8;

// Reads one UTF-8 character at `pos`; an invalid sequence yields nullopt and
// advances by one byte.
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<uint8_t>(s[pos]);
  int extra = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    ++pos;
    return std::nullopt;
  }
  if (pos + static_cast<std::size_t>(extra) >= s.size()) {
    ++pos;
    return std::nullopt;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<uint8_t>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

}  // namespace

namespace {

// Where the run of printable ASCII (0x20 to 0x7E) from `at` ends. Eight bytes
// are tested at once: a byte below 0x20 borrows into its top bit when 0x20 is
// subtracted, and a byte above 0x7E has its top bit set once 1 is added.
std::size_t PrintableRunEnd(std::string_view text, std::size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  while (at + 8 <= text.size()) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    const uint64_t below = (word - 0x20 * kOnes) & ~word & kTops;
    const uint64_t above = ((word + kOnes) | word) & kTops;
    if ((below | above) != 0) break;
    at += 8;
  }
  while (at < text.size() && text[at] >= 0x20 && text[at] < 0x7F) ++at;
  return at;
}

}  // namespace

void AppendCp437ToScreen(std::string& out, std::string_view text) {
  // Report lines are mostly printable ASCII (blanks, digits, letters), which
  // the screen shows as the same bytes: such runs are copied whole, and only
  // the bytes around them are looked up.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = PrintableRunEnd(text, at);
    out.append(text.data() + at, end - at);
    if (end == text.size()) break;
    AppendUtf8(out, kGlyphs[static_cast<uint8_t>(text[end])]);
    at = end + 1;
  }
}

std::string Cp437ToScreen(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendCp437ToScreen(out, text);
  return out;
}

std::string Utf8ToScreen(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = NextUtf8(text, pos);
    if (!c) {
      AppendUtf8(out, 0xFFFD);
    } else if (*c < 0x20 || *c == 0x7F) {
      AppendUtf8(out, kGlyphs[*c]);
    } else if (*c >= 0x80 && *c < 0xA0) {
      AppendUtf8(out, 0xFFFD);  // C1 controls are control codes on a terminal too
    } else {
      AppendUtf8(out, *c);
    }
  }
  return out;
}

std::optional<uint8_t> UnicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  for (int b = 0x80; b < 0x100; ++b)
    if (kGlyphs[static_cast<std::size_t>(b)] == c) return static_cast<uint8_t>(b);
  return std::nullopt;
}

std::optional<std::string> Utf8ToCp437(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = NextUtf8(text, pos);
    if (!c) return std::nullopt;
    const auto b = UnicodeToCp437(*c);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : kGlyphs[b]);
  }
  return out;
}

}  // namespace dos
