#pragma once

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// The largest request body the server reads for a route that sets no limit
// of its own; a larger one is answered 413.
inline constexpr size_t kMaxRequestBodyBytes = 10 * 1024 * 1024;
// The body limit for a route that reads a form: generous for a few fields.
inline constexpr size_t kMaxFormBodyBytes = 64 * 1024;

// A request as it came off the wire: method, target, version, header fields
// and the whole body.
using RequestMessage = boost::beast::http::request<boost::beast::http::string_body>;

// One HTTP request as the handlers see it: the message, whose body is whole
// (a request whose body the server could not read whole is answered by the
// server and never reaches a handler), and what the server learnt about it.
struct Request : RequestMessage {
  // The decoded URL path ("/captures/7").
  std::string path;
  // The path as the client escaped it, kept only when it differs from the
  // standard escaping of `path` (EscapePath); empty otherwise.
  std::string raw_path;
  std::string raw_query;  // the text after '?', without it
  // The peer's IP address in ParseIpAddress's form (client_address.h), e.g.
  // "127.0.0.1"; empty when the socket could not tell.
  std::string remote_address;
  // Route parameters set by the router, e.g. {"captureID", "7"}.
  std::map<std::string, std::string, std::less<>> params;

  // The route parameter `name`, or the empty text.
  std::string_view PathValue(std::string_view name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string_view() : std::string_view(it->second);
  }
  // The path in the form the router matches: raw_path when kept, else path.
  std::string_view MatchPath() const { return raw_path.empty() ? path : raw_path; }
};

// The value of the cookie `name` in the Cookie fields of `fields`
// ("a=1; b=2"), the first one when it is given more than once. None when
// there is no such cookie; an empty value is a value. Optional white space
// around each pair is dropped, and a pair without '=' is skipped.
std::optional<std::string_view> CookieValue(const boost::beast::http::fields& fields,
                                            std::string_view name);

}  // namespace platform::http
