/*
 * Builds the .env line in a helper that passes back the first failed step as an error, so the
 * command alone prints and picks the exit status.
 */
#include "hash_password.h"

#include <iostream>

#include "platform/dotenv_line.h"
#include "platform/password_hash.h"
#include "platform/secret_input.h"

namespace scorekeeper {
namespace {

platform::Result<std::string> DotEnvLineForPassword() {
  const std::string password = TRY(platform::ReadSecretLine("Operator password: "));
  // The terminal test comes first and short-circuits: piped input is read once, so a single line
  // is enough.
  if (platform::StdinIsTerminal() &&
      TRY(platform::ReadSecretLine("The same password again: ")) != password) {
    return platform::Fail(platform::Error::InvalidInput("the passwords differ"));
  }
  return platform::DotEnvLine("OPERATOR_PASSWORD_HASH", TRY(platform::HashPassword(password)));
}

}  // namespace

int HashPasswordCommand() {
  auto line = DotEnvLineForPassword();
  if (!line) {
    std::cerr << "hash-password: " << line.error().message() << '\n';
    return 1;
  }
  std::cout << *line << std::flush;
  return 0;
}

}  // namespace scorekeeper
