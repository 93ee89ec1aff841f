#pragma once

#include <string>

#include "platform/http/response.h"

namespace platform::http {

// `handler`, counting each request it answers in
// scorekeeper_http_requests_total by `route` (the route's pattern, so that
// the labels stay few), method and status, and its handling time in
// scorekeeper_http_request_duration_seconds by route. The time is the
// handler's: reading the request and sending the answer are not in it.
Handler CountRequests(std::string route, Handler handler);

}  // namespace platform::http
