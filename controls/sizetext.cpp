/*
 * Turns a typed size into a whole number of sectors in one walk over the text: blanks and a sign,
 * the number, the unit, trailing blanks. The number is held as an integer and a power of ten, so
 * no floating point is involved. Text that breaks the form ends the walk at that point with
 * nullopt.
 */
#include "controls/sizetext.h"

#include <cstddef>

namespace {

// 128 bits: 18 digits of a number times 2^40 bytes of a TiB stay exact.
__extension__ typedef unsigned __int128 Wide;

constexpr int64_t kMostSectors = int64_t{1} << 53;
constexpr int kMostFractionDigits = 9;
constexpr int kMostIntegerDigits = 18;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> SizeTextToSectors(const std::string& text, uint32_t bytesPerSector) {
  if (bytesPerSector == 0) return std::nullopt;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;

  // number = digits / 10^scale
  Wide digits = 0;
  Wide scale = 1;
  int integerDigits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    if (++integerDigits > kMostIntegerDigits) return std::nullopt;
    digits = digits * 10 + static_cast<unsigned>(text[i++] - '0');
  }
  if (integerDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    int fractionDigits = 0;
    while (i < text.size() && IsDigit(text[i])) {
      if (++fractionDigits > kMostFractionDigits) return std::nullopt;
      digits = digits * 10 + static_cast<unsigned>(text[i++] - '0');
      scale *= 10;
    }
    // A separator needs a digit after it, so "1.M" is refused.
    if (fractionDigits == 0) return std::nullopt;
  }
  while (i < text.size() && IsBlank(text[i])) ++i;

  if (i == text.size()) return std::nullopt;  // no unit: not a size
  int power = 0;  // the unit is 1024^power bytes
  switch (text[i]) {
    case 'k': case 'K': power = 1; break;
    case 'm': case 'M': power = 2; break;
    case 'g': case 'G': power = 3; break;
    case 't': case 'T': power = 4; break;
    default: return std::nullopt;
  }
  ++i;
  // An "i" must bring its "B" along. A "B" alone is not consumed, so "100MB" fails the end check
  // below.
  if (i < text.size() && (text[i] == 'i' || text[i] == 'I')) {
    if (i + 1 >= text.size() || (text[i + 1] != 'B' && text[i + 1] != 'b')) return std::nullopt;
    i += 2;
  }
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;

  // sectors = digits × 1024^power / (10^scale × bytes per sector), to the nearest
  const Wide bytes = digits << (10 * power);
  const Wide divisor = scale * bytesPerSector;
  // Adding half the divisor turns truncation into rounding. "0.3K" at 512 gives 3072 bytes over
  // 5120: (3072 + 2560) / 5120 = 1 sector.
  const Wide sectors = (bytes + divisor / 2) / divisor;
  if (sectors > static_cast<Wide>(kMostSectors)) return std::nullopt;
  return static_cast<int64_t>(sectors);
}
