/*
 * Makes random tokens and digests of secrets, both 32 bytes that one helper turns into hex, once
 * libsodium has started.
 */
#include "platform/secret_token.h"

#include <sodium.h>

#include <array>

#include "platform/sodium_start.h"

namespace platform {
namespace {

constexpr size_t kBytes = 32;

std::string Hex(const std::array<unsigned char, kBytes>& bytes) {
  // sodium_bin2hex also writes a final NUL: 32 bytes take 65 chars, of which 64 are returned.
  std::array<char, 2 * kBytes + 1> hex;
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data(), 2 * kBytes);
}

}  // namespace

Result<std::string> NewSecretToken() {
  TRY(StartSodium());
  std::array<unsigned char, kBytes> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  return Hex(bytes);
}

Result<std::string> SecretDigest(std::string_view secret) {
  TRY(StartSodium());
  std::array<unsigned char, kBytes> digest;
  // No key goes in, so a digest depends on the secret alone.
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr,
                     0);
  return Hex(digest);
}

}  // namespace platform
