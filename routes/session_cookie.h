#pragma once

#include <string>
#include <string_view>

#include "platform/http/request.h"

namespace routes {

// The cookie that carries the operator's session token.
inline constexpr std::string_view kSessionCookie = "scorekeeper_session";

// The session token the request carries: the cookie's value when it has the
// form of a token (64 hex digits), else the empty text, so that no odd value
// reaches the store.
std::string_view SessionToken(const platform::http::Request& r);

// The Set-Cookie value that gives the browser `token` for `max_age_seconds`
// (0 with an empty token: the cookie is deleted). HttpOnly, SameSite=Strict
// and Path=/ always; Secure when the request came through HTTPS as a proxy
// says with "X-Forwarded-Proto: https". That header is honoured from any
// peer: it can only add Secure, so a client that forges it only keeps its
// own browser from sending the cookie over plain HTTP.
std::string SessionCookie(const platform::http::Request& r, std::string_view token,
                          long long max_age_seconds);

// The request's path and query, escaped, as a local path to return to
// ("/captures/7?x=1").
std::string ReturnPath(const platform::http::Request& r);

}  // namespace routes
