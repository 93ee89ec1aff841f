#include "platform/dotenv.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unordered_map>

#include "platform/file.h"
#include "platform/quote.h"
#include "platform/text/ascii.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// White space that does not end a line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\n'; }
bool IsNameChar(char c) { return IsAsciiAlphanumeric(c) || c == '_' || c == '.'; }
bool IsReferenceChar(char c) { return (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '_'; }

template <typename Pred>
std::string_view DropLeading(std::string_view text, Pred pred) {
  while (!text.empty() && pred(text.front())) text.remove_prefix(1);
  return text;
}

template <typename Pred>
std::string_view DropTrailing(std::string_view text, Pred pred) {
  while (!text.empty() && pred(text.back())) text.remove_suffix(1);
  return text;
}

// The character that starts at text[i], so that an error shows "é" rather
// than half of it; an invalid byte stands alone.
std::string_view CharacterAt(std::string_view text, size_t i) {
  return text.substr(i, DecodeUtf8(text.substr(i)).length);
}

// The body of a double-quoted value with its backslash escapes resolved.
// "\$" stays for the reference step, which reads it as a literal '$'.
std::string UnescapeDoubleQuoted(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out.push_back(body[i]);
      continue;
    }
    const char next = body[++i];
    switch (next) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '$':
        out.append("\\$");
        break;
      default:
        out.push_back(next);
    }
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view content) {
    text_.reserve(content.size());
    for (size_t i = 0; i < content.size(); ++i) {
      if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
      text_.push_back(content[i]);
    }
  }

  Result<EnvVars> Run() && {
    std::string_view rest = text_;
    while (SkipToStatement(rest)) {
      std::string name = TRY(ReadName(rest));
      std::string value = TRY(ReadValue(rest));
      Set(std::move(name), std::move(value));
    }
    return std::move(vars_);
  }

 private:
  // Skips white space, empty lines and comment lines; false at the end.
  static bool SkipToStatement(std::string_view& rest) {
    while (true) {
      rest = DropLeading(rest, IsSpace);
      if (rest.empty()) return false;
      if (rest.front() != '#') return true;
      const size_t end_of_line = rest.find('\n');
      if (end_of_line == std::string_view::npos) return false;
      rest.remove_prefix(end_of_line);
    }
  }

  // Reads "[export ]NAME=" or "[export ]NAME:" and the blanks after it.
  static Result<std::string> ReadName(std::string_view& rest) {
    constexpr std::string_view kExport = "export";
    if (rest.starts_with(kExport) && rest.size() > kExport.size() &&
        IsBlank(rest[kExport.size()])) {
      rest = DropLeading(rest.substr(kExport.size()), IsBlank);
      if (rest.empty()) return Fail(Error::Other("zero length string"));
    }
    for (size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      if (c == '=' || c == ':') {
        const std::string_view name = DropTrailing(rest.substr(0, i), IsBlank);
        if (name.empty()) {
          return Fail(Error::Other(fmt::format("empty variable name near {}", Quote(rest))));
        }
        std::string result(name);
        rest = DropLeading(rest.substr(i + 1), IsBlank);
        return result;
      }
      if (!IsNameChar(c) && c != ' ' && c != '\t') {
        return Fail(Error::Other(fmt::format("unexpected character {} in variable name near {}",
                                             Quote(CharacterAt(rest, i)), Quote(rest))));
      }
    }
    return Fail(
        Error::Other(fmt::format("unexpected end of file in variable name near {}", Quote(rest))));
  }

  Result<std::string> ReadValue(std::string_view& rest) {
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) return ReadQuoted(rest);

    const size_t end_of_line = std::min(rest.find('\n'), rest.size());
    std::string_view value = rest.substr(0, end_of_line);
    rest.remove_prefix(end_of_line);
    // "value # comment": the last '#' that follows white space starts a comment.
    for (size_t i = value.size(); i-- > 1;) {
      if (value[i] == '#' && IsBlank(value[i - 1])) {
        value = value.substr(0, i);
        break;
      }
    }
    return ReplaceReferences(DropTrailing(DropLeading(value, IsBlank), IsBlank));
  }

  // A value from its opening quote to the next same quote that does not
  // follow a backslash, across lines.
  Result<std::string> ReadQuoted(std::string_view& rest) {
    const char quote = rest.front();
    for (size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] != quote || rest[i - 1] == '\\') continue;
      const std::string_view body = rest.substr(1, i - 1);
      rest.remove_prefix(i + 1);
      if (quote == '\'') return std::string(body);
      return ReplaceReferences(UnescapeDoubleQuoted(body));
    }
    return Fail(
        Error::Other(fmt::format("unterminated quoted value {}", rest.substr(0, rest.find('\n')))));
  }

  // Replaces $NAME and ${NAME} by the value given earlier; "\$" is a '$'.
  // Fails once the references of the whole text have brought in more than
  // kMaxDotEnvReferenceBytes, so that values that repeat each other cannot
  // grow a short file into gigabytes.
  Result<std::string> ReplaceReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      if (text.substr(i).starts_with("\\$")) {
        out.push_back('$');
        i += 2;
        continue;
      }
      if (text[i] != '$') {
        out.push_back(text[i++]);
        continue;
      }
      const bool braced = i + 1 < text.size() && text[i + 1] == '{';
      const size_t name_start = i + (braced ? 2 : 1);
      size_t name_end = name_start;
      while (name_end < text.size() && IsReferenceChar(text[name_end])) ++name_end;
      const bool closed = !braced || (name_end < text.size() && text[name_end] == '}');
      if (name_end == name_start || !closed) {
        out.push_back(text[i++]);  // a '$' that starts no reference
        continue;
      }
      const std::string_view name = text.substr(name_start, name_end - name_start);
      const std::string_view value = ValueOf(name);
      reference_bytes_ += value.size();
      if (reference_bytes_ > kMaxDotEnvReferenceBytes) {
        return Fail(Error::Other(fmt::format("references expand past {} bytes in all, at ${}",
                                             kMaxDotEnvReferenceBytes, name)));
      }
      out.append(value);
      i = name_end + (braced ? 1 : 0);
    }
    return out;
  }

  std::string_view ValueOf(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? std::string_view() : std::string_view(vars_[it->second].second);
  }

  void Set(std::string name, std::string value) {
    const auto [it, inserted] = index_.try_emplace(name, vars_.size());
    if (inserted) {
      vars_.emplace_back(std::move(name), std::move(value));
    } else {
      vars_[it->second].second = std::move(value);
    }
  }

  std::string text_;
  EnvVars vars_;
  std::unordered_map<std::string, size_t> index_;  // name -> position in vars_
  size_t reference_bytes_ = 0;                     // brought in by references so far
};

// The system's reason for `error_number` the way our messages write it:
// "no such file or directory".
std::string ReasonText(int error_number) {
  std::string text = std::generic_category().message(error_number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  auto file = ReadOnlyFile::Open(path);
  if (!file) {
    return Fail(Error::Other(fmt::format("open {}: {}", path, ReasonText(file.error().value()))));
  }
  auto content = file->ReadAll();
  if (!content) {
    return Fail(
        Error::Other(fmt::format("read {}: {}", path, ReasonText(content.error().value()))));
  }
  return std::move(*content);
}

}  // namespace

Result<EnvVars> ParseDotEnv(std::string_view content) { return Parser(content).Run(); }

Result<> LoadDotEnv(const std::string& path) {
  const std::string content = TRY(ReadWholeFile(path));
  const EnvVars vars = TRY(ParseDotEnv(content));
  for (const auto& [name, value] : vars) {
    if (value.find('\0') != std::string::npos) {
      return Fail(Error::Other(fmt::format("setenv {}: invalid argument", name)));
    }
  }
  for (const auto& [name, value] : vars) {
    if (::setenv(name.c_str(), value.c_str(), /*overwrite=*/0) != 0) {
      return Fail(Error::Other(fmt::format("setenv {}: {}", name, ReasonText(errno))));
    }
  }
  return {};
}

}  // namespace platform
