// The undo files of a restore replaced as a pair: the undo image (DISK0.UND)
// and its companion (DISK0.UND.EBR, the sectors beyond sector 0 the restore
// replaces). Both are written completely before the earlier pair is given
// up; a failure anywhere leaves the earlier pair whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "mbr/ebrchainfile.h"

namespace dos {

// Replaces `imageName` with the 520 bytes `image` and its companion
// `companionName` with `sectors` (bound to the image by its fingerprint), or
// removes the companion when there are none. The companion goes first; the
// earlier companion is kept aside under a hidden name beside it (".NAME.earlier")
// until the image is in place, and put back when the image cannot be
// written. Throws DosFileError; the earlier pair is then as it was.
void ReplaceUndoPair(const std::string& imageName, std::span<const uint8_t> image, const std::string& companionName,
                     const std::optional<mbr::ChainFile>& sectors);

// The hidden name under which the earlier companion waits.
std::string EarlierCompanionName(const std::string& companionName);

}  // namespace dos
