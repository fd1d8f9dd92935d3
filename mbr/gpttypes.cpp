/*
 * Names a partition type by turning its GUID into text and searching a small fixed table for it.
 */
#include "mbr/gpttypes.h"

#include <algorithm>

namespace mbr {

namespace {

struct GptType {
  const char* guid;
  const char* name;
};

// Compared character for character with GuidText's result, so a new row must use the same form:
// upper case, with hyphens.
constexpr GptType kTypes[] = {
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI System"},
    {"21686148-6449-6E6F-744E-656564454649", "BIOS boot"},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux filesystem"},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM"},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID"},
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Microsoft basic data"},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
    {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "Windows recovery environment"},
};

}  // namespace

// The returned name is a literal that needs no freeing; callers must handle null for types not
// listed.
const char* GptTypeName(const Guid& type) {
  const std::string text = GuidText(type);
  const auto* found = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const GptType& t) { return text == t.guid; });
  return found == std::end(kTypes) ? nullptr : found->name;
}

}  // namespace mbr
