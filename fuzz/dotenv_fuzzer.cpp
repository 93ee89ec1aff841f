// The text of a .env file: ParseDotEnv, and the round trip of what it read
// through a file of quoted values.

#include <optional>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/dotenv.h"
#include "platform/text/ascii.h"

namespace {

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.starts_with("export")) return false;
  for (char c : name) {
    if (!platform::IsAsciiAlphanumeric(c) && c != '_' && c != '.') return false;
  }
  return true;
}

// `value` quoted so that ParseDotEnv reads it back as is: literally in single
// quotes when it holds none and no CR LF (which the file's reading turns into
// a line feed), else in double quotes with escapes. None for a value that ends
// in a backslash, which no quoting can hold: a closing quote after a backslash
// does not close.
std::optional<std::string> Quoted(std::string_view value) {
  if (value.ends_with('\\')) return std::nullopt;
  if (value.find('\'') == std::string_view::npos && value.find("\r\n") == std::string_view::npos) {
    return "'" + std::string(value) + "'";
  }
  std::string out = "\"";
  for (char c : value) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      if (c == '\\' || c == '"' || c == '$') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto vars = platform::ParseDotEnv(fuzz::AsText(data, size));
  if (!vars) return 0;

  std::set<std::string> names;
  std::string rewritten;
  platform::EnvVars plain;
  for (const auto& [name, value] : *vars) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(names.insert(name).second);
    std::optional<std::string> quoted = Quoted(value);
    if (!IsPlainName(name) || !quoted) continue;
    rewritten += name + "=" + *quoted + "\n";
    plain.emplace_back(name, value);
  }
  auto reread = platform::ParseDotEnv(rewritten);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(*reread == plain);
  return 0;
}
