#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::http {

// The parts of a request target that a handler reads.
struct RequestTarget {
  std::string path;       // decoded: "/captures/7"
  std::string raw_path;   // as escaped by the client when that differs from EscapePath(path)
  std::string raw_query;  // the text after '?', without it
};

// Splits a request target. Accepts the origin form "/p?q", the absolute form
// "http://host/p?q" (whose empty path is "/"), "*", and for CONNECT the
// authority form "host:port" (whose path is empty). Fails with an
// InvalidInput error on any other form, on an absolute form whose scheme or
// authority is not sound, and on a malformed escape in the path. The query
// is kept as sent, whatever it holds.
Result<RequestTarget> ParseRequestTarget(std::string_view method, std::string_view target);

}  // namespace platform::http
