#pragma once

// Ours: Beast reads a Transfer-Encoding only as far as "is chunked last",
// which takes "chunked, chunked" for a request without a body; the framing
// rules of HTTP/1.1 are checked here before any body is read.

#include <boost/beast/http/fields.hpp>

namespace platform::http {

// What a request's header block allows the server to do with it.
struct FramingVerdict {
  // 0: the request may be served; else the status to refuse it with (and
  // close), before any of its body is read.
  int refuse_status = 0;
  // The connection closes after the answer whatever the client asked: the
  // framing of what follows this request cannot be trusted.
  bool close_after = false;
};

// Checks the framing of a request of HTTP `version` (10 or 11) with header
// `fields`:
//   - a Transfer-Encoding in which chunked is not the last coding, or comes
//     more than once, or that names no coding: 400 (where the body ends is
//     unknown);
//   - a coding other than chunked (gzip, identity...): 501, which we do not
//     decode;
//   - HTTP/1.0 with a Transfer-Encoding: served, then the connection closes;
//   - HTTP/1.1 without a Host field or with more than one: 400.
// A request without Transfer-Encoding and with one Host is not refused here.
FramingVerdict CheckFraming(const boost::beast::http::fields& fields, unsigned version);

}  // namespace platform::http
