#pragma once

#include <string>
#include <string_view>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace routes {

// A strong entity tag of `body`: a quoted 64-bit digest of its bytes in hex
// ("\"0123456789abcdef\""), the same for the same bytes in any process of
// one build.
std::string EntityTagOf(std::string_view body);

// The answer to a GET or HEAD of a document that `w` holds whole (status 200,
// its body and header fields): `w` with ETag set to EntityTagOf its body,
// unless the request's If-None-Match is "*" or lists that tag (compared
// weakly, so that a W/ form of it matches too); then a 304 with no body
// that carries only the ETag and `w`'s Cache-Control and Last-Answer. A
// malformed If-None-Match matches nothing. Never fails.
platform::http::Response AnswerUnlessUnchanged(const platform::http::Request& r,
                                               platform::http::Response w);

}  // namespace routes
