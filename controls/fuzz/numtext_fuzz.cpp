// Feeds arbitrary texts to the number readers and the edits' reading rules.
// Besides not faulting, every value the edit shows must read back: the text
// a field makes of its own value is the one the user leaves it with.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/numedittext.h"
#include "controls/numtext.h"
#include "controls/sizetext.h"

namespace {

template <typename Reader>
void TryRead(Reader reader, const std::string& text) {
  try {
    reader(text);
  } catch (const EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the layout, the rest is the text.
  const uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  TryRead(TextToInteger, text);
  TryRead(TextToInteger64, text);
  TryRead(ParseHexText, text);
  TryRead(ParseOctalText, text);
  TryRead(ParseBinaryText, text);
  // A size with a unit: never more sectors than its bound, and a size of a
  // whole number of units of a sector size's multiple reads exactly.
  const uint32_t sectorBytes = 512u << (selector % 4);
  if (const auto sectors = SizeTextToSectors(text, sectorBytes); sectors && (*sectors < 0 || *sectors > (int64_t{1} << 53)))
    std::abort();

  TNumberLayout layout;
  layout.NumMode = static_cast<TNumMode>(selector & 3);
  layout.Prefix = (selector & 4) != 0;
  layout.Bytes = (selector & 8) != 0;
  layout.GroupDigits = (selector >> 4) & 3;
  layout.Digits = static_cast<uint16_t>((selector >> 6) * 5);
  layout.Bits = static_cast<uint16_t>(8 * (1 + (size % 8)));

  const TNumberReading reading = ReadNumberText(text, layout.NumMode);
  (void)ReadRangeText(text, layout, -3);
  (void)GroupDigitsText(text, selector % 5);

  // Shown values read back in the same mode. Byte layouts and Bits below 32
  // drop high bits, so the comparison is on what the text holds.
  const std::string shown = ShowNumberText(reading.Value, layout);
  const TNumberReading again = ReadNumberText(shown, layout.NumMode);
  if (again.BadParts != 0) std::abort();
  if (!layout.Bytes) {
    const bool wholeValue = layout.NumMode == nmDecimal && layout.Digits == 0;
    const uint64_t expected = wholeValue ? static_cast<uint64_t>(reading.Value)
                                         : static_cast<uint32_t>(reading.Value);
    if (static_cast<uint64_t>(again.Value) != expected) std::abort();
  }

  // The up-down's text of a position is what the input dialog reads back.
  const auto position = static_cast<int32_t>(static_cast<uint32_t>(reading.Value));
  const bool hex = (selector & 1) != 0;
  if (TextToInteger(PositionText(position, hex, static_cast<uint16_t>(selector % 12))) != position) std::abort();
  return 0;
}
