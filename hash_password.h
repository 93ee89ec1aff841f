#pragma once

namespace scorekeeper {

// `scorekeeper hash-password`: reads a password from standard input (one
// line, without echo when it is a terminal, asked for twice there) and prints
// the .env line OPERATOR_PASSWORD_HASH='<Argon2id hash>' that signs the
// operator in with it. Returns the exit status: 0, or 1 after a message on
// standard error (an empty password, two that differ, no input).
int HashPasswordCommand();

}  // namespace scorekeeper
