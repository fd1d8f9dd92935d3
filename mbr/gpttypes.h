// The names of the common GUID partition types, as a user reads them in a
// listing ("EFI System", "Linux filesystem"). No Qt and no I/O.
#pragma once

#include "mbr/gpt.h"

namespace mbr {

// The name of a type GUID; null for a type not in the table.
const char* GptTypeName(const Guid& type);

}  // namespace mbr
