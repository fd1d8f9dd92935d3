/*
 * Builds CP437 file names and number texts. ComposeDosFileName and ChangeExtension split off the
 * last path component and change only that, so folders keep their case and their dots are not
 * taken for an extension. UpperAll does the case mapping for the name functions, but only
 * UpperCaseCp437 cuts its result to kDosTextMax.
 */
#include "dos/dostext.h"

namespace dos {

namespace {

std::string UpperAll(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c == 0x84) {
      out += static_cast<char>(0x8E);
    } else if (c == 0x94) {
      out += static_cast<char>(0x99);
    } else if (c == 0x81) {
      out += static_cast<char>(0x9A);
    } else if (c == 0xE1) {
      // One byte becomes two, so the result can be longer than the input; UpperCaseCp437 therefore
      // cuts after the mapping, not before.
      out += "SS";
    } else {
      out += ch;
    }
  }
  return out;
}

std::string_view StripDot(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return extension;
}

// Splits "folder/name" after the last "/"; the folder keeps its "/".
std::size_t ComponentStart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string UpperCaseCp437(std::string_view text) {
  std::string out = UpperAll(text);
  if (out.size() > kDosTextMax) out.resize(kDosTextMax);
  return out;
}

std::string ComposeDosFileName(std::string_view name, std::string_view extension) {
  extension = StripDot(extension);
  const std::size_t start = ComponentStart(name);
  std::string last(name.substr(start));
  if (last.find('.') == std::string::npos && !extension.empty()) {
    last += '.';
    last += extension;
  }
  return std::string(name.substr(0, start)) + UpperAll(last);
}

// The cut is at the first dot, and the new extension keeps its case, unlike in ComposeDosFileName:
// "a.b.c" with "mbr" gives "A.mbr". An empty extension drops the dot too.
std::string ChangeExtension(std::string_view name, std::string_view extension) {
  const std::size_t start = ComponentStart(name);
  std::string n = UpperAll(name.substr(start));
  const auto dot = n.find('.');
  if (dot != std::string::npos) {
    n.resize(dot + 1);
  } else {
    n += '.';
  }
  extension = StripDot(extension);
  if (!extension.empty()) {
    n += extension;
  } else {
    n.pop_back();
  }
  return std::string(name.substr(0, start)) + n;
}

// 1234567 gets a blank at index 4, then at index 1, giving "1 234 567".
std::string GroupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  // A blank before every third digit from the right.
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ' ');
  return digits;
}

// A negative width selects grouping without padding; a positive one pads on the left and never
// truncates.
std::string IntToText(int32_t value, int16_t width) {
  // Widened before the negation, since -2147483648 has no positive int32_t counterpart.
  const uint64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  const std::string digits = width < 0 ? GroupedNumber(magnitude) : std::to_string(magnitude);
  std::string text = value < 0 ? "-" + digits : digits;
  if (width > 0 && text.size() < static_cast<std::size_t>(width))
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

}  // namespace dos
