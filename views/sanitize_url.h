#pragma once

#include <string>
#include <string_view>

namespace views {

// The inert link target that stands in for a rejected one.
inline constexpr std::string_view kUnsafeUrl = "about:invalid#scorekeeper-unsafe-url";

// `url` unchanged when it is safe as a link target, else kUnsafeUrl. The
// scheme is the text before the first colon, unless a slash comes before that
// colon (then the text is a path and has no scheme). A text without a scheme
// is safe; one with a scheme is safe only when the scheme is http, https,
// mailto, tel, ftp or ftps, in any letter case. The result still needs
// EscapeHtml like every value.
std::string SanitizeUrl(std::string_view url);

}  // namespace views
