#pragma once

#include "platform/http/internal/allowed_hosts.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace platform::http {

// Whether `r` was sent by a page of another site: its Sec-Fetch-Site, when
// present, is neither "same-origin" nor "none"; without it, an Origin names
// another host or port than the request's Host ("null" and malformed
// origins included), unless its host is one that `allowed` lists (the public
// name of a reverse proxy that sends a Host of its own), whatever its port.
// A request with neither header, as scripts and older browsers send, is not
// cross-site.
bool IsCrossSite(const Request& r, const AllowedHosts& allowed);

// `handler` for requests that change state: a cross-site request (by
// `allowed`, as IsCrossSite says) is answered 403 "403 Forbidden" and never
// reaches it.
Handler RefuseCrossSite(Handler handler, AllowedHosts allowed);

}  // namespace platform::http
