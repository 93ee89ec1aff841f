#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// The statement NAME='value' (and a line feed) that ParseDotEnv reads back as
// exactly `value`: single quotes keep every byte as it is, '$' and '\'
// included. Fails with kInvalidInput for a value that single quotes cannot
// carry: one holding a single quote or a carriage return (which the reader
// would drop before a line feed), or a NUL byte.
Result<std::string> DotEnvLine(std::string_view name, std::string_view value);

}  // namespace platform
