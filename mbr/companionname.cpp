#include "mbr/companionname.h"

#include <algorithm>
#include <cctype>

namespace mbr {

std::string CompanionFileName(const std::string& imagePath, const std::string& extension) {
  const std::size_t slash = imagePath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = imagePath.rfind('.');
  if (dot == std::string::npos || dot < nameStart || dot == nameStart) return imagePath + "." + extension;
  const std::string own = imagePath.substr(dot + 1);
  const bool lower = !own.empty() && std::any_of(own.begin(), own.end(), [](unsigned char c) {
    return std::islower(c);
  }) && std::none_of(own.begin(), own.end(), [](unsigned char c) { return std::isupper(c); });
  // Only the extension MBR gives way: DISK1.MBR and DISK1.BAK (or vorstal's
  // undo file DISK1.UND) must not share one companion, which the later save
  // would replace.
  const bool mbrExtension =
      own.size() == 3 && (own[0] | 0x20) == 'm' && (own[1] | 0x20) == 'b' && (own[2] | 0x20) == 'r';
  std::string added = extension;
  if (lower) std::transform(added.begin(), added.end(), added.begin(), [](unsigned char c) { return std::tolower(c); });
  return (mbrExtension ? imagePath.substr(0, dot + 1) : imagePath + ".") + added;
}

}  // namespace mbr
