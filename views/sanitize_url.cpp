/*
 * Passes a link target through or replaces it whole, judging only by the text before its first
 * colon.
 */
#include "views/sanitize_url.h"

#include <algorithm>
#include <array>

#include "platform/text/ascii.h"

namespace views {

std::string SanitizeUrl(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::string(url);
  const std::string_view scheme = url.substr(0, colon);
  // "/day/10:30" has a slash before the colon and passes; "10:30" yields the scheme "10" and is
  // replaced.
  if (scheme.find('/') != std::string_view::npos) return std::string(url);

  static constexpr std::array<std::string_view, 6> kSafeSchemes = {"http", "https", "mailto",
                                                                   "tel",  "ftp",   "ftps"};
  const bool safe = std::ranges::any_of(kSafeSchemes, [scheme](std::string_view s) {
    return platform::EqualsIgnoringCase(scheme, s);
  });
  return safe ? std::string(url) : std::string(kUnsafeUrl);
}

}  // namespace views
