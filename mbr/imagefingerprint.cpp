/*
 * Hashes the given bytes in a single SHA-256 pass, whatever their length, and returns the 32-byte
 * digest.
 */
#include "mbr/imagefingerprint.h"

#include <nettle/sha2.h>

namespace mbr {

ImageFingerprint FingerprintOf(std::span<const uint8_t> imageBytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, imageBytes.size(), imageBytes.data());
  ImageFingerprint digest{};
  sha256_digest(&ctx, digest.size(), digest.data());
  return digest;
}

}  // namespace mbr
