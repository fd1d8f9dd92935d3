// Sizes with a binary unit, as a user types them into a dialog that asks for
// sectors: "100M", "2G", "512K", "1.5G", "+100M" (the sfdisk form), "4 MiB".
// No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The number of sectors of bytesPerSector bytes that a size names, rounded to
// the nearest whole sector (half a sector up). The size is a decimal number
// (digits, optionally a "." or "," and up to 9 more digits), optionally after
// blanks and one "+", then optionally blanks and a unit: K, M, G or T (any
// case), each optionally followed by "iB" (KiB = 1024 bytes, MiB = 1024 KiB,
// ...), then nothing but blanks. A text without a unit is not a size (a bare
// number is a number of sectors, read elsewhere). nullopt for any other text,
// for bytesPerSector 0 and for more sectors than 2^53.
std::optional<int64_t> SizeTextToSectors(const std::string& text, uint32_t bytesPerSector);
