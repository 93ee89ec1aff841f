#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>

#include "platform/http/internal/body_memory.h"
#include "platform/http/internal/response_memory.h"
#include "platform/http/internal/server_limits.h"
#include "platform/http/response.h"
#include "platform/http/router.h"

namespace platform::http {

// The largest request header block, request line included.
inline constexpr size_t kMaxRequestHeaderBytes = 64 * 1024;

// Finds, once for each request and before anything runs, the route that
// serves it; it may set fields of the request that the handler reads (the
// route's parameters). The route's handler must outlive the connection.
using RouteLookup = std::function<Route(Request&)>;

// What every connection of a server shares: the memory for request bodies
// and for responses their clients have not taken yet, and whether the server
// is shutting down.
struct ServerShared {
  explicit ServerShared(const ServerLimits& limits)
      : bodies({.capacity = limits.max_body_bytes_in_memory,
                .kept_for_small = limits.body_bytes_kept_for_small_bodies,
                .small_body_bytes = limits.small_body_bytes,
                .per_network = limits.max_body_bytes_per_network}),
        responses(limits.max_response_bytes_in_memory) {}

  BodyMemory bodies;
  ResponseMemory responses;
  // Set once, when the server begins to shut down: a request waiting for
  // room for its response is answered 503 at once.
  std::atomic<bool> shutting_down = false;
};

// Serves HTTP/1.0 and 1.1 requests on `socket` until the client or the
// server ends the connection: reads a request, runs the handler of the route
// `lookup` gives it as a coroutine on the connection's own thread, sends the
// response and, on a keep-alive connection, goes
// on with the next request.
// The route's body limit applies before a byte of the body is read: a body
// announced or grown over it is answered 413. A body's memory (its announced
// length, else what it has taken so far, with the chunk framing not yet
// parsed) is taken from `shared.bodies` for the client's network
// (NetworkOf); a body that finds no room there is answered 503 with
// Retry-After. Chunk framing longer than kMaxChunkFramingBytes (a chunk-size
// line not complete within it, a chunk's extensions, the trailer block) is
// answered 400 once that much has come. None of these reaches
// the handler, and the connection closes after the answer. A body's memory
// is given back as soon as its handler has returned. A body must keep
// coming: no pause over the body stall time-out, and whole within that
// time-out plus one second per `min_body_bytes_per_second` received. While
// the responses of all connections hold their memory's capacity, a request
// waits before its handler runs (and so reads no request after it) until
// there is room again, for at most `response_memory_wait` and not past the
// start of a shutdown, then is answered 503 with Retry-After. So is a request
// whose handler awaited work that a stopped pool never started
// (WorkNotStarted); any other exception of a handler is answered 500. Each of these refusals is
// reported (ReportLimitHit). A header block over kMaxRequestHeaderBytes is answered 431, a framing
// that CheckFraming refuses (internal/request_framing.h) 400 or 501, a Host that
// `limits.allowed_hosts` does not allow 421, any other malformed request
// 400, and the connection closes. Empty lines before a request line are
// skipped. A client that overruns one of the time-outs in `limits` (header,
// idle, body stall, send stall, polite close) loses the connection without an
// answer. Never throws for anything a client does; a vanished client just
// ends the coroutine. `limits` and `shared` must outlive the coroutine.
boost::asio::awaitable<void> ServeConnection(boost::asio::ip::tcp::socket socket,
                                             const RouteLookup& lookup, const ServerLimits& limits,
                                             ServerShared& shared);

}  // namespace platform::http
