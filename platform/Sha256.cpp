/*
 * Hashes the given bytes with Nettle's SHA-256 in a single update and returns the digest as
 * hexadecimal text through ToHex.
 */
#include "platform/Sha256.h"

#include <nettle/sha2.h>

#include "platform/Hex.h"

namespace dvel {

std::string Sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  return ToHex(std::string_view(reinterpret_cast<const char*>(digest), SHA256_DIGEST_SIZE));
}

}  // namespace dvel
