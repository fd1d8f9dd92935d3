#include "texthelpers.h"

#include <cctype>
#include <limits>
#include <optional>

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number syntax of ReadInt64Token: blanks, a sign, then decimal digits or a
// hexadecimal number; nothing may follow the digits.
std::optional<int64_t> ParseInt64(const std::string& token) {
  std::size_t i = 0;
  while (i < token.size() && token[i] == ' ') ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < token.size() && (token[i] == '$' || token[i] == 'x' || token[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= token.size()) return std::nullopt;

  if (hex) {
    // Sixteen significant digits fill the 64 bits; the pattern is read as signed.
    uint64_t value = 0;
    int significant = 0;
    for (; i < token.size(); ++i) {
      const int d = HexDigitValue(token[i]);
      if (d < 0) return std::nullopt;
      if (significant > 0 || d != 0) ++significant;
      if (significant > 16) return std::nullopt;
      value = (value << 4) | static_cast<uint64_t>(d);
    }
    if (negative) value = ~value + 1;  // two's complement negation, wraps like the hardware
    return static_cast<int64_t>(value);
  }

  // Decimal: accumulate the magnitude unsigned so that the most negative value fits.
  const uint64_t limit = negative ? uint64_t{1} << 63
                                  : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t value = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (value > (limit - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  if (negative) return static_cast<int64_t>(~value + 1);
  return static_cast<int64_t>(value);
}

}  // namespace

std::string TrimLeadingBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string RemoveExtension(const std::string& fileName) {
  const std::size_t p = fileName.find_last_of("./");
  if (p == std::string::npos || fileName[p] != '.') return fileName;
  return fileName.substr(0, p);
}

std::string ComposeFileName(const std::string& folder, const std::string& name,
                            const std::string& ext) {
  const std::string extension = (!ext.empty() && ext[0] == '.') ? ext.substr(1) : ext;
  std::string fileName = name;
  if (name.find('.') == std::string::npos && !extension.empty()) fileName += "." + extension;
  if ((!fileName.empty() && fileName[0] == '/') || folder.empty()) return fileName;
  return AppendPathDelimiter(folder) + fileName;
}

std::string AppendPathDelimiter(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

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
  option.erase(0, colon + 1);
  return true;
}

int64_t ReadInt64Token(std::string& text, char separator, bool& failed, int64_t defaultValue) {
  text = TrimLeadingBlanks(text);
  const std::size_t p = text.find(separator);
  const std::string token = text.substr(0, p);
  text = (p == std::string::npos) ? std::string() : text.substr(p + 1);
  const std::optional<int64_t> value = ParseInt64(token);
  if (!value) {
    failed = true;
    return defaultValue;
  }
  return *value;
}

std::string CutToken(std::string& text, char separator) {
  const std::size_t p = text.find(separator);
  std::string token = text.substr(0, p);
  text = (p == std::string::npos) ? std::string() : text.substr(p + 1);
  return token;
}
