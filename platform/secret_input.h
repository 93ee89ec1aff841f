#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Whether standard input is a terminal.
bool StdinIsTerminal();

// Reads one line from standard input, without its line end ("\n" or
// "\r\n"). On a terminal it writes `prompt` to standard error first and
// turns echo off while the line is typed, so the secret never shows. Fails
// with "no input" at the end of input before any byte.
Result<std::string> ReadSecretLine(std::string_view prompt);

}  // namespace platform
