// The fingerprint of an MBR image file's 520 bytes (SHA-256, nettle's), which
// a companion file records to name the image it was written with.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mbr {

using ImageFingerprint = std::array<uint8_t, 32>;

ImageFingerprint FingerprintOf(std::span<const uint8_t> imageBytes);

}  // namespace mbr
