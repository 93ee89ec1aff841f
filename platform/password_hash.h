#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Argon2id password hashes in the standard text form
// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>", made and checked
// by libsodium. Each hash and each verification takes the memory and time its
// parameters name (HashPassword's: 64 MiB and two passes), so callers bound how
// many run at once.

// A new hash of `password` with a fresh random salt. Fails with "the password
// is empty" for an empty one, or when libsodium cannot start or finds no
// memory for the hash.
Result<std::string> HashPassword(std::string_view password);

// Whether `text` is an Argon2id hash in the standard form that
// VerifyPassword can check (any other algorithm, a truncated or altered text
// is not).
bool IsArgon2idHash(std::string_view text);

// Whether `password` is the one `hash` was made from. A malformed hash
// matches no password; so does any password when libsodium cannot start or
// finds no memory for the verification.
bool VerifyPassword(const std::string& hash, std::string_view password);

}  // namespace platform
