// The tests of the recogniser table for the file systems and volumes beyond
// the DOS ones: each is handed the sectors its row names and accepts only a
// fixed mark at its fixed place whose size fields make sense.
#pragma once

#include <optional>
#include <span>

#include "recovery/fsrecognition.h"

namespace dos {

// Byte offsets are counted from the first sector the row names.
std::optional<FsFound> RecogniseBtrfs(std::span<const uint8_t> superblock);   // partition byte 64 KiB
std::optional<FsFound> RecogniseXfs(std::span<const uint8_t> superblock);     // sectors 0 to 8
std::optional<FsFound> RecogniseF2fs(std::span<const uint8_t> superblock);    // byte 1024
std::optional<FsFound> RecogniseJfs(std::span<const uint8_t> superblock);     // byte 32 KiB
std::optional<FsFound> RecogniseNilfs2(std::span<const uint8_t> superblock);  // byte 1024
std::optional<FsFound> RecogniseReiserfs(std::span<const uint8_t> superblock);  // byte 64 KiB
std::optional<FsFound> RecogniseHfsPlus(std::span<const uint8_t> header);     // byte 1024
std::optional<FsFound> RecogniseLvmPv(std::span<const uint8_t> label);        // sector 1
std::optional<FsFound> RecogniseLuks1(std::span<const uint8_t> header);       // sector 0
std::optional<FsFound> RecogniseLuks2(std::span<const uint8_t> header);       // sectors 0 to 14
std::optional<FsFound> RecogniseBcachefs(std::span<const uint8_t> superblock);  // byte 4 KiB
std::optional<FsFound> RecogniseZfs(std::span<const uint8_t> uberblocks);     // byte 128 KiB, 16 KiB

}  // namespace dos
