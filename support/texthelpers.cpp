/*
 * Reads numbers, takes options and token lists apart, and builds file names. The token functions
 * consume their text from the front: each call returns one piece and leaves the rest for the next.
 * ReadInt64Token passes its piece to ReadIntegerText, which accepts it only as a whole. Letters
 * are compared by ASCII rules, independent of the locale.
 */
#include "support/texthelpers.h"

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Accepts leading spaces, one sign, then decimal digits or hexadecimal ones after "$", "x" or
// "0x". Anything left over, even a trailing space, makes the result empty. The width is meant to
// be 32 or 64 bits.
std::optional<int64_t> ReadIntegerText(const std::string& text, int bits) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return std::nullopt;  // no digit at all

  if (hex) {
    // The digits form a bit pattern of the width; leading zeros do not count
    // towards the limit of bits / 4 significant digits.
    uint64_t pattern = 0;
    // Counting starts at the first digit that is not zero, so "$0000FF" has two significant
    // digits.
    int significant = 0;
    for (; i < n; ++i) {
      const int d = HexDigitValue(text[i]);
      if (d < 0) return std::nullopt;
      if (significant > 0 || d != 0) ++significant;
      if (significant > bits / 4) return std::nullopt;
      pattern = (pattern << 4) | static_cast<uint64_t>(d);
    }
    if (negative) pattern = ~pattern + 1;  // the sign negates the pattern
    // The narrow pattern is sign-extended: with 32 bits, "$FFFFFFFF" gives -1.
    if (bits == 32) return static_cast<int32_t>(static_cast<uint32_t>(pattern));
    return static_cast<int64_t>(pattern);
  }

  // Decimal: the magnitude, accumulated unsigned, may reach 2^(bits-1) for a
  // negative number only.
  const uint64_t limit = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the magnitude never passes the limit. At 64 bits,
    // 922337203685477580 followed by 8 is refused as a positive number, since (limit - 8) / 10
    // ends in 579, but accepted after a minus sign.
    if (magnitude > (limit - d) / 10) return std::nullopt;
    magnitude = magnitude * 10 + d;
  }
  // Negating in unsigned arithmetic also covers the lowest value, whose magnitude has no positive
  // signed counterpart.
  return negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
}

std::string TrimLeadingBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string RemoveExtension(const std::string& fileName) {
  // Finding a slash first means that the last path part has no dot.
  const std::size_t p = fileName.find_last_of("./");
  if (p == std::string::npos || fileName[p] != '.') return fileName;
  return fileName.substr(0, p);
}

std::string ComposeFileName(const std::string& folder, const std::string& name,
                            const std::string& ext) {
  const std::string extension = (!ext.empty() && ext[0] == '.') ? ext.substr(1) : ext;
  std::string fileName = name;
  // A dot anywhere in the name, even in a folder part of it, suppresses the extension.
  if (name.find('.') == std::string::npos && !extension.empty()) fileName += "." + extension;
  if ((!fileName.empty() && fileName[0] == '/') || folder.empty()) return fileName;
  return AppendPathDelimiter(folder) + fileName;
}

std::string AppendPathDelimiter(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

// The keyword must be given in lower case, because only the text is converted.
bool IsAbbreviation(const std::string& text, const std::string& keyword) {
  if (text.size() > keyword.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != keyword[i]) return false;
  }
  return true;
}

bool StripOptionName(std::string& option, const std::string& keyword) {
  const std::size_t colon = option.find(':');
  if (colon == std::string::npos) return false;
  if (!IsAbbreviation(option.substr(0, colon), keyword)) return false;
  // Reached only after a match, so a refused option keeps its full text.
  option.erase(0, colon + 1);
  return true;
}

int64_t ReadInt64Token(std::string& text, char separator, bool& failed, int64_t defaultValue) {
  text = TrimLeadingBlanks(text);
  const std::size_t p = text.find(separator);
  const std::string token = text.substr(0, p);
  // The text moves past the token before the number is checked, so a bad token cannot hold up a
  // caller that reads in a loop.
  text = (p == std::string::npos) ? std::string() : text.substr(p + 1);
  const std::optional<int64_t> value = ReadIntegerText(token, 64);
  if (!value) {
    failed = true;
    return defaultValue;
  }
  return *value;
}

std::string CutToken(std::string& text, char separator) {
  // Without a separator p is npos, and substr then takes the whole text as the last token.
  const std::size_t p = text.find(separator);
  std::string token = text.substr(0, p);
  text = (p == std::string::npos) ? std::string() : text.substr(p + 1);
  return token;
}
