// The companion files beside an image file, read and judged in one place: the
// chain file of its logical partitions (NAME.EBR) and the GPT file of its GUID
// partition table (NAME.GPT). Each one is absent, taken (decoded, and it
// belongs to the image), or not taken for a reason given as a value; each
// program words that reason itself. The files are read through
// ReadFileHead (regular files only, never blocking) under the exact names
// ChainFileName and GptFileName give.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "mbr/ebrchainfile.h"
#include "mbr/gptfile.h"
#include "mbr/mbrimage.h"

namespace mbr {

enum class CompanionState {
  Absent,      // no file of that name: the image alone
  Taken,       // decoded, and it belongs to the image
  Unreadable,  // it cannot be read (Error, NotRegular)
  Malformed,   // its bytes are not a file of its kind
  OtherImage,  // a file of its kind, but of another image (see below)
};

// What became of one companion. For the chain file OtherImage means that its
// disk signature or extended start is not the image's; for the GPT file, that
// the image fingerprint it records is not that of the image's 520 bytes.
struct CompanionRead {
  CompanionState State = CompanionState::Absent;
  std::string Path;         // the name looked for, folders as given with the image
  int Error = 0;            // Unreadable: errno of the failed open or read
  bool NotRegular = false;  // Unreadable: a FIFO, device or socket
};

struct ChainCompanion {
  CompanionRead Read;
  std::optional<ChainFile> Chain;  // when Read is Taken
};
struct GptCompanion {
  CompanionRead Read;
  std::optional<GptFile> Gpt;  // when Read is Taken
};
struct CompanionFiles {
  ChainCompanion Chain;
  GptCompanion Gpt;
};

// The companions of the image `imagePath` whose 520 bytes are `imageBytes`.
CompanionFiles ReadCompanionFiles(const std::string& imagePath, std::span<const uint8_t, kImageSize> imageBytes);

// Each companion alone, as ReadCompanionFiles reads it: the chain file judged
// by the image's sector 0, the GPT file by the image's 520 bytes.
ChainCompanion ReadChainCompanion(const std::string& imagePath, std::span<const uint8_t, kSectorSize> mbrSector);
GptCompanion ReadGptCompanion(const std::string& imagePath, std::span<const uint8_t, kImageSize> imageBytes);

// The GPT file's copies as a disk's would be read, each checked on the disk
// the file was saved from (for the GPT check).
GptReading GptReadingOf(const GptFile& file);

}  // namespace mbr
