#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/error.h"
#include "platform/http/internal/server_limits.h"
#include "platform/http/response.h"
#include "platform/http/router.h"

namespace platform::http {

// An HTTP/1.0 and 1.1 server over plain TCP. Each connection is a coroutine
// on one I/O thread per core, so an idle connection costs memory but no
// thread. Every stage of an exchange has a time-out, and past a cap of open
// connections the server accepts no more until one ends (ServerLimits).
// Each time a client meets one of the caps on memory, framing or connections
// it is counted and, at most once a minute per cap, logged
// (internal/limit_reports.h).
// Handlers are coroutines on the connection's I/O thread; what must hold a
// thread they await on a BlockingPool of their own. See
// ServeConnection (internal/connection.h) for how requests are read and
// CompleteResponse (internal/response_framing.h) for the defaults every
// response gets (a sniffed Content-Type, gzip for a client that takes it,
// Date, Content-Length).
class HttpServer {
 public:
  // Binds to `address` (the forms of ResolveListenAddress: "host:port",
  // ":port", "[v6]:port", the empty text for every interface on port 80)
  // and listens; every interface means one socket for IPv4 and IPv6 alike,
  // or IPv4 alone where IPv6 is unavailable. Fails with
  // "listen tcp <address>: <reason>", e.g.
  // "listen tcp 127.0.0.1:8080: bind: Address already in use".
  // Each request is looked up in `router` once, and its handler runs on the
  // connection's I/O thread.
  // `limits` holds the time-outs and caps; the connection cap, when not
  // given, is derived from the file limit as it is now.
  static Result<std::unique_ptr<HttpServer>> Listen(std::string_view address, Router router,
                                                    ServerLimits limits = {});
  // Listens as above and serves every request with `handler`.
  static Result<std::unique_ptr<HttpServer>> Listen(std::string_view address, Handler handler,
                                                    ServerLimits limits = {});

  // Serve must have returned by then, if it was called, and every
  // BlockingPool its handlers await must be gone (their work done).
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The port listened on; the one the system chose when the address said 0.
  uint16_t port() const;

  // Accepts and serves connections until Stop, then succeeds, or until
  // accepting fails for good ("listen tcp <address>: accept: <reason>").
  // Transient accept failures (out of file descriptors, a connection aborted
  // before it was accepted) are retried after a short pause. Call it once.
  Result<> Serve();

  // Makes Serve return soon; requests in progress are dropped unanswered.
  // Safe from any thread, also before Serve.
  void Stop();

  // What the clients hold of the server now: open connections, and bytes
  // of request bodies in memory. Safe from any thread.
  struct Load {
    size_t connections = 0;
    size_t body_bytes = 0;
  };
  Load load() const;

  // Runs `task` on the I/O thread that accepts, after what is queued there
  // already: a task that does not run soon tells of a stuck event loop. Safe
  // from any thread; a task posted after Serve has returned never runs.
  void Post(std::function<void()> task);

  // Stops accepting at once and ends the open connections as soon as each
  // has answered the request it is serving: an idle keep-alive connection
  // ends at once, a request whose handler runs gets its answer, a request
  // still arriving is served only as far as its bytes are already in. What
  // has not started is answered 503 with Retry-After at once: requests
  // waiting for room for their responses, and (once the pool is stopped,
  // BlockingPool::Stop) requests whose work waits for a BlockingPool.
  // After at most `grace` Serve returns, dropping the connections still
  // open. Safe from any thread, also before Serve; a later call changes
  // nothing.
  void Shutdown(std::chrono::milliseconds grace = kShutdownGrace);

 private:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  // Listens as above, serving each request by the route `lookup` gives it.
  static Result<std::unique_ptr<HttpServer>> ListenWithLookup(std::string_view address,
                                                              std::function<Route(Request&)> lookup,
                                                              ServerLimits limits);

  std::unique_ptr<Impl> impl_;
};

// Listens on `address` and serves with `router` and `limits` until accepting
// fails; the error of Listen or Serve otherwise.
Result<> ListenAndServe(std::string_view address, Router router, ServerLimits limits = {});

}  // namespace platform::http
