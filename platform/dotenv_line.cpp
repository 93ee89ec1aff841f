#include "platform/dotenv_line.h"

namespace platform {

Result<std::string> DotEnvLine(std::string_view name, std::string_view value) {
  if (value.find_first_of(std::string_view("'\r\0", 3)) != std::string_view::npos) {
    return Fail(Error::InvalidInput("a .env value cannot hold a single quote, CR or NUL"));
  }
  return std::string(name) + "='" + std::string(value) + "'\n";
}

}  // namespace platform
