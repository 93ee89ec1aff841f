#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::log {

// One key=value attribute of a log record. An Error is written as its message.
struct Attr {
  Attr(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  Attr(std::string k, const Error& e) : key(std::move(k)), value(e.message()) {}

  std::string key;
  std::string value;
};

// Writes one line to standard error:
//   2026/12/20 04:54:41 INFO message key=value key2="quoted value"
// with the local date and time. A value is written bare unless it is empty or
// holds a space, '=', '"', a control byte, invalid UTF-8 or a non-ASCII space
// or non-printable character; then it is quoted (see platform/quote.h).
// Lines from several threads never interleave.
void Info(std::string_view message, std::initializer_list<Attr> attrs = {});
void Error(std::string_view message, std::initializer_list<Attr> attrs = {});

// Writes "<date> <time> <text>" to standard error and exits with status 1.
[[noreturn]] void Fatal(std::string_view text);

// Sends every finished line (with its final line feed) to `sink` instead of
// standard error; an empty function restores standard error. For tests.
void SetSinkForTesting(std::function<void(std::string_view line)> sink);

}  // namespace platform::log
