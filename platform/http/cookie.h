#pragma once

#include <boost/beast/http/fields.hpp>
#include <optional>
#include <string_view>

namespace platform::http {

// The value of the cookie `name` in the request's Cookie fields
// ("a=1; b=2"), the first one when it is given more than once. None when
// there is no such cookie; an empty value is a value. Optional white space
// around each pair is dropped, and a pair without '=' is skipped.
std::optional<std::string_view> CookieValue(const boost::beast::http::fields& fields,
                                            std::string_view name);

}  // namespace platform::http
