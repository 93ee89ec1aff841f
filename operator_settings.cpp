/*
 * Reads optional settings from the process environment, where an unset variable and an empty one
 * both mean not configured. A value that is set but unusable comes back as an error, not as the
 * setting being off.
 */
#include "operator_settings.h"

#include <cstdlib>

#include "models/session_store.h"
#include "platform/http/client_address.h"

namespace scorekeeper {
namespace {

std::string Setting(const char* name) {
  // getenv gives null for an unset name, which must not reach std::string.
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

platform::Result<std::shared_ptr<services::OperatorSignIn>> OperatorSignInFromEnvironment(
    const std::string& database) {
  std::string password_hash = Setting("OPERATOR_PASSWORD_HASH");
  if (password_hash.empty()) return nullptr;
  // Reached only with a hash set, so otherwise no session store is opened.
  return services::NewOperatorSignIn(std::move(password_hash),
                                     TRY(models::OpenSessionStore(database)));
}

platform::Result<std::string> TrustedProxyFromEnvironment() {
  const std::string proxy = Setting("TRUSTED_PROXY");
  if (proxy.empty()) return std::string();
  auto address = platform::http::ParseIpAddress(proxy);
  if (!address) return platform::Fail(address.error().Wrapped("TRUSTED_PROXY"));
  return address;
}

}  // namespace scorekeeper
