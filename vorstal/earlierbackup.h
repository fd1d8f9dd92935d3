// A save never replaces a different backup silently: the image file and the
// chain file of an earlier save, where they differ from what the save writes,
// are first kept under a name of their own (cli/runfiles.h, KeptBackupName).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dos {

// The names the earlier files were kept under; empty for a file that was not
// there (or nothing kept, when the earlier backup equals the new one).
struct KeptBackup {
  std::string Image, Chain;
  bool Any() const { return !Image.empty() || !Chain.empty(); }
};

// Keeps `imageName` and its chain file when they exist and the pair differs
// from `image` and `chain` (nullopt: the save writes no chain file). A hard
// link where the file system has them, else a copy; never over an existing
// file. Throws DosFileError when a file cannot be kept: nothing is then
// replaced.
KeptBackup KeepEarlierBackup(const std::string& imageName, std::span<const uint8_t> image,
                             const std::optional<std::vector<uint8_t>>& chain);

}  // namespace dos
