#pragma once

#include <memory>
#include <string>

#include "platform/error.h"
#include "services/operator_sign_in.h"

namespace scorekeeper {

// The operator's sign-in from OPERATOR_PASSWORD_HASH, with its sessions in the
// database file `database`; none (null) when the variable is unset or empty,
// and everyone operates. Fails when the value is no Argon2id hash or the
// session table cannot be made.
platform::Result<std::shared_ptr<services::OperatorSignIn>> OperatorSignInFromEnvironment(
    const std::string& database);

// TRUSTED_PROXY: the IP address of the reverse proxy whose X-Forwarded-For
// counts, or the empty text when unset or empty. Fails with "TRUSTED_PROXY:
// not an IP address: <value>" for anything else.
platform::Result<std::string> TrustedProxyFromEnvironment();

}  // namespace scorekeeper
