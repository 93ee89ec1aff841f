#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/error.h"
#include "platform/http/limits.h"
#include "platform/http/response.h"

namespace platform::http {

// An HTTP/1.0 and 1.1 server over plain TCP. Each connection is a coroutine
// on one I/O thread per core, so an idle connection costs memory but no
// thread. Every stage of an exchange has a time-out, and past a cap of open
// connections the server accepts no more until one ends (ServerLimits). Quick handlers run right on
// the I/O thread; handlers that may block run on a pool of at most kMaxBlockingHandlers threads, so
// a blocked handler holds up its own request only, and requests beyond that cap wait their turn.
// See ServeConnection for how requests are read and LayOutResponse for the defaults every response
// gets (status 200, a sniffed Content-Type, Date, Content-Length).
class HttpServer {
 public:
  // Blocking handlers running at once; more wait for one of them to return.
  static constexpr size_t kMaxBlockingHandlers = 64;

  // Binds to `address` (the forms of ResolveListenAddress: "host:port",
  // ":port", "[v6]:port", the empty text for every interface on port 80)
  // and listens; every interface means one socket for IPv4 and IPv6 alike,
  // or IPv4 alone where IPv6 is unavailable. Fails with
  // "listen tcp <address>: <reason>", e.g.
  // "listen tcp 127.0.0.1:8080: bind: Address already in use".
  // `blocking` tells which requests' handlers may block; empty: none.
  // `limits` holds the time-outs and caps; the connection cap, when not
  // given, is derived from the file limit as it is now.
  static Result<std::unique_ptr<HttpServer>> Listen(std::string_view address, Handler handler,
                                                    BlockingTest blocking = {},
                                                    ServerLimits limits = {});

  // Waits for handlers still running to return. Serve must have returned
  // by then, if it was called.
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

 private:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

// Listens on `address` and serves with `handler` until accepting fails; the
// error of Listen or Serve otherwise.
Result<> ListenAndServe(std::string_view address, Handler handler, BlockingTest blocking = {});

}  // namespace platform::http
