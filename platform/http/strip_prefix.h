#pragma once

#include <string>

#include "platform/http/response.h"

namespace platform::http {

// A handler that passes a request on to `handler` with `prefix` removed from
// its decoded path and, when the server kept the escaped form, from that form
// too. A request whose path (or kept escaped form) does not start with
// `prefix` is answered 404 "404 page not found". The request's paths are
// restored when `handler` returns.
Handler StripPrefix(std::string prefix, Handler handler);

}  // namespace platform::http
