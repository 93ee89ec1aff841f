#pragma once

#include "platform/http/response.h"

namespace platform::http {

// What the request asked of the response's framing.
struct ResponseFraming {
  bool head_request = false;  // HEAD: send the header fields only
  bool accepts_gzip = false;  // the client takes gzip-compressed bodies (AcceptsGzip)
  unsigned version = 11;      // of the request: 10 or 11
  bool keep_alive = true;     // whether the connection may carry another request
};

// Completes what a handler left in `response` for the wire, and tells whether
// the connection stays open after it: an HTTP/1.1 status line with our reason
// phrase (ReasonPhrase) where we have one, else Beast's; a Content-Type sniffed (DetectContentType)
// from a non-empty body that has none; the body compressed for a client that accepts gzip
// (CompressForGzipClient); a Date unless the handler set one; Content-Length for the whole body,
// which a HEAD response announces but does not send (its body is dropped here). Statuses 1xx, 204
// and 304 carry no body; 1xx and 204 no Content-Length either, and a 304 only the one its handler
// set. The connection stays open only when `framing` allows it and the handler did not ask for
// "Connection: close"; the Connection field says so to the client. Carriage returns and line feeds
// inside header fields become spaces, so a field can never split the response.
bool CompleteResponse(Response& response, const ResponseFraming& framing);

}  // namespace platform::http
