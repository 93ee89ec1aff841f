#include "services/operator_sign_in.h"

#include <string>

#include "platform/logger.h"
#include "platform/password_hash.h"
#include "platform/secret_token.h"

namespace services {
namespace {

using Clock = std::chrono::system_clock;

}  // namespace

Result<OperatorSignIn::Outcome> OperatorSignIn::SignIn(const std::string& client_address,
                                                       std::string_view password) {
  if (auto retry_after = attempts_.Begin(client_address, SignInAttempts::Clock::now())) {
    return Outcome{.kind = Outcome::Kind::kTooManyAttempts, .retry_after = *retry_after};
  }
  verifications_.acquire();
  const bool matches = platform::VerifyPassword(password_hash_, password);
  verifications_.release();
  if (attempts_.End(client_address, !matches, SignInAttempts::Clock::now())) {
    platform::log::Info("sign-in refused after 5 wrong passwords within a minute",
                        {{"client", client_address}});
  }
  if (!matches) return Outcome{.kind = Outcome::Kind::kWrongPassword};

  std::string token = TRY(platform::NewSecretToken());
  const Clock::time_point now = Clock::now();
  TRY(sessions_->RemoveStale(password_fingerprint_, now));
  TRY(sessions_->Add({.token_digest = TRY(platform::SecretDigest(token)),
                      .password_fingerprint = password_fingerprint_,
                      .expires = now + kSessionLifetime}));
  return Outcome{.kind = Outcome::Kind::kSignedIn, .token = std::move(token)};
}

Result<bool> OperatorSignIn::IsSignedIn(std::string_view token) {
  if (token.empty()) return false;
  return sessions_->IsLive(TRY(platform::SecretDigest(token)), password_fingerprint_, Clock::now());
}

Result<> OperatorSignIn::SignOut(std::string_view token) {
  if (token.empty()) return {};
  return sessions_->Remove(TRY(platform::SecretDigest(token)));
}

Result<std::shared_ptr<OperatorSignIn>> NewOperatorSignIn(
    std::string password_hash, std::shared_ptr<models::SessionStore> sessions) {
  if (!platform::IsArgon2idHash(password_hash)) {
    return platform::Fail(platform::Error::InvalidInput(
        "OPERATOR_PASSWORD_HASH is not an Argon2id hash of the form "
        "$argon2id$v=19$m=...,t=...,p=...$salt$hash (make one with: scorekeeper hash-password)"));
  }
  std::string fingerprint = TRY(platform::SecretDigest(password_hash));
  TRY(sessions->RemoveStale(fingerprint, Clock::now()));
  return std::make_shared<OperatorSignIn>(std::move(password_hash), std::move(fingerprint),
                                          std::move(sessions));
}

}  // namespace services
