#include "routes/session_cookie.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/http/request.h"
#include "platform/text/ascii.h"
#include "platform/url_escape.h"

namespace routes {

std::string_view SessionToken(const platform::http::Request& r) {
  const std::string_view token = platform::http::CookieValue(r, kSessionCookie).value_or("");
  const bool well_formed = token.size() == 64 && std::ranges::all_of(token, [](char c) {
                             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                           });
  return well_formed ? token : std::string_view();
}

std::string SessionCookie(const platform::http::Request& r, std::string_view token,
                          long long max_age_seconds) {
  const bool https =
      platform::EqualsIgnoringCase(platform::TrimSpacesAndTabs(r["X-Forwarded-Proto"]), "https");
  return fmt::format("{}={}; Path=/; Max-Age={}; HttpOnly; SameSite=Strict{}", kSessionCookie,
                     token, max_age_seconds, https ? "; Secure" : "");
}

std::string ReturnPath(const platform::http::Request& r) {
  std::string path = platform::EscapePath(r.path);
  if (!r.raw_query.empty()) path += "?" + r.raw_query;
  return path;
}

}  // namespace routes
