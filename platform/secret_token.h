#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// The random bytes of a new secret token: 32 bytes (256 bits) from
// libsodium's random source, as 64 lower-case hex digits. Fails only when
// libsodium cannot start.
Result<std::string> NewSecretToken();

// A digest of `secret` (BLAKE2b, 32 bytes, as 64 lower-case hex digits) to
// store or compare instead of the secret itself: equal secrets give equal
// digests, and a digest does not give the secret back. Fails only when
// libsodium cannot start.
Result<std::string> SecretDigest(std::string_view secret);

}  // namespace platform
