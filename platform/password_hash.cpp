#include "platform/password_hash.h"

#include <sodium.h>

#include "platform/sodium_start.h"

namespace platform {

Result<std::string> HashPassword(std::string_view password) {
  if (password.empty()) return Fail(Error::InvalidInput("the password is empty"));
  TRY(StartSodium());
  char hash[crypto_pwhash_argon2id_STRBYTES];
  if (crypto_pwhash_argon2id_str(hash, password.data(), password.size(),
                                 crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0) {
    return Fail(Error::Other("could not hash the password: out of memory"));
  }
  return std::string(hash);
}

bool IsArgon2idHash(std::string_view text) {
  // libsodium reads a C string of at most STRBYTES - 1 bytes.
  if (!text.starts_with("$argon2id$") || text.size() >= crypto_pwhash_argon2id_STRBYTES ||
      text.find('\0') != std::string_view::npos || !StartSodium()) {
    return false;
  }
  const std::string hash(text);
  // -1 means the text does not decode as an Argon2id hash; 0 and 1 say
  // whether its parameters differ from the given ones, which do not matter here.
  return crypto_pwhash_argon2id_str_needs_rehash(hash.c_str(),
                                                 crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                                 crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != -1;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  if (!IsArgon2idHash(hash)) return false;
  return crypto_pwhash_argon2id_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace platform
