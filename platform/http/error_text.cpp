#include "platform/http/error_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/beast/http/status.hpp>

namespace platform::http {
namespace {

namespace bhttp = boost::beast::http;

// The statuses that have a reason phrase; any other goes by its code alone.
constexpr std::array kNamedStatuses = {200, 201, 204, 206, 301, 302, 303, 304, 307, 308,
                                       400, 401, 403, 404, 405, 408, 411, 412, 413, 414,
                                       415, 416, 421, 429, 431, 500, 501, 503, 505};

}  // namespace

std::string_view ReasonPhrase(int status) {
  if (std::ranges::find(kNamedStatuses, status) == kNamedStatuses.end()) return {};
  // Beast knows 413 by its older name, "Payload Too Large".
  if (status == 413) return "Content Too Large";
  return bhttp::obsolete_reason(static_cast<bhttp::status>(status));
}

void WriteErrorText(Response& w, int status) {
  w.set("Content-Type", "text/plain; charset=utf-8");
  w.set("X-Content-Type-Options", "nosniff");
  w.result(status);
  std::string_view reason = ReasonPhrase(status);
  if (status == 404) {
    w.body().append("404 page not found\n");
  } else if (reason.empty()) {
    w.body().append(fmt::format("{}\n", status));
  } else {
    w.body().append(fmt::format("{} {}\n", status, reason));
  }
}

}  // namespace platform::http
