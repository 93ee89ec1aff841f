#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {

// Names and values from a .env file: each name once, in the order of its first
// statement, with the value of its last.
using EnvVars = std::vector<std::pair<std::string, std::string>>;

// The most that references may bring into the values of one text, in all.
inline constexpr size_t kMaxDotEnvReferenceBytes = 1 << 20;

// Parses the text of a .env file. CRLF counts as LF. Statements are
//   [export ]NAME=value   or   [export ]NAME: value
// with blank lines and '#' comment lines between them. NAME is made of ASCII
// letters, digits, '_' and '.', and may hold spaces and tabs inside. A value is
// one of
//   'single quoted'   taken literally, may span lines;
//   "double quoted"   may span lines; \n and \r become LF and CR, a backslash
//                     before any other character but '$' is dropped, and
//                     references are replaced;
//   unquoted          to the end of the line, cut before the last '#' that
//                     follows white space, trimmed, references replaced.
// A reference is $NAME or ${NAME} (NAME of A-Z, 0-9, '_'); it becomes the value
// an earlier statement of the same text gave NAME, or nothing. The process
// environment is never consulted. "\$" writes a literal '$'.
//
// Fails on the first malformed statement, with one of:
//   unexpected character "-" in variable name near "A-B=1\n..."
//   unexpected end of file in variable name near "NAME"  (no '=' or ':')
//   empty variable name near "=value\n..."
//   zero length string                       ("export" and blanks to the end)
//   unterminated quoted value "text to the end of its line
//   references expand past 1048576 bytes in all, at $NAME
//                                            (kMaxDotEnvReferenceBytes)
// where "near" shows the rest of the text from the start of the name.
// An empty text, or one of only comments, is not an error.
Result<EnvVars> ParseDotEnv(std::string_view content);

// Reads the file at `path` whole, parses it as ParseDotEnv does, and sets each
// name that is not yet present in the process environment. A name that is
// present keeps its value, even an empty one: the environment wins.
//
// Fails with "open <path>: no such file or directory" (or the system's other
// reason, its first letter in lower case) when the file cannot be opened,
// "read <path>: ..." when it cannot be read, ParseDotEnv's error when it is
// malformed, and "setenv <name>: invalid argument" for a value holding a NUL
// byte, which the environment cannot carry. Nothing is set unless the whole
// file is good.
// Not thread-safe: call it at start-up, before other threads read the
// environment.
Result<> LoadDotEnv(const std::string& path);

}  // namespace platform
