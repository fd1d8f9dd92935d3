// Arbitrary text through the token readers: no crash, no undefined behaviour,
// and the text always shrinks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/texthelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Byte 0 is the separator here and also the first character of the option text below.
  const char separator = static_cast<char>(data[0]);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string tokens = text;
  while (!text.empty()) {
    const std::size_t before = text.size();
    bool failed = false;
    ReadInt64Token(text, separator, failed, 0);
    // A reader that took nothing off would loop forever, even on text that starts with the
    // separator or lacks it; aborting turns that hang into a reported failure.
    if (text.size() >= before) std::abort();
  }
  while (!tokens.empty()) {
    const std::size_t before = tokens.size();
    CutToken(tokens, separator);
    if (tokens.size() >= before) std::abort();
  }
  // Results are ignored from here on: only a crash or a sanitizer report counts.
  std::string option(reinterpret_cast<const char*>(data), size);
  StripOptionName(option, "lang");
  ComposeFileName("/data", option, "cfg");
  RemoveExtension(option);
  return 0;
}
