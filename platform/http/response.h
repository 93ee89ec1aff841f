#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>

#include "platform/http/request.h"

namespace platform::http {

// One response, collected in memory; the server sends it once the handler
// has returned it. A new one is a 200 with no field and an empty body.
// Defaults the server applies then: a sniffed Content-Type for a non-empty
// body without one, Date and Content-Length; its version is the server's,
// HTTP/1.1.
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// A request handler: a coroutine on the connection's I/O thread that returns
// the response. It may await the network there; what must hold a thread (a
// write to the store) it awaits on a BlockingPool. An exception it throws is
// answered 500 (503 for WorkNotStarted).
using Handler = std::function<boost::asio::awaitable<Response>(Request&)>;

// Fills a response at once, waiting on nothing.
using Answer = std::function<void(Response&, Request&)>;

// The handler that answers with `answer`.
Handler AnswerAtOnce(Answer answer);

}  // namespace platform::http
