#include "routes/routes.h"

#include <atomic>
#include <exception>

#include "platform/http/error_text.h"
#include "platform/logger.h"

namespace routes {

std::shared_ptr<Server> NewServer(std::shared_ptr<services::CaptureService> cs,
                                  platform::BlockingPool& blocking,
                                  std::shared_ptr<services::OperatorSignIn> sign_in,
                                  std::string trusted_proxy) {
  return std::make_shared<Server>(std::move(cs), blocking, std::move(sign_in),
                                  std::move(trusted_proxy));
}

namespace {

// Runs `h`, turning an exception (a failed allocation, a system resource
// such as a thread or an event loop refused) into an error, so that it is
// logged with its path like any other failure. A request whose work the
// stopped pool never started is the server's to answer.
Handled RunCatching(const HTTPHandler& h, Request& r) {
  try {
    co_return co_await h(r);
  } catch (const platform::WorkNotStarted&) {
    throw;
  } catch (const std::exception& exception) {
    co_return platform::Fail(platform::Error::Other(exception.what()));
  } catch (...) {
    co_return platform::Fail(platform::Error::Other("unknown exception"));
  }
}

// The answer to a request whose handler failed with `error`.
Response FailureAnswer(const platform::Error& error) {
  Response w;
  if (error.IsUnavailable()) {
    // The store takes no writes for now; the operator is told why.
    platform::http::WriteErrorText(w, 503);
    w.body().append(error.message() + "\n");
    return w;
  }
  bool missing = error.IsNotFound() || error.IsInvalidInput();
  platform::http::WriteErrorText(w, missing ? 404 : 500);
  return w;
}

}  // namespace

platform::http::Handler Make(HTTPHandler h) {
  return [h = std::move(h)](Request& r) -> boost::asio::awaitable<Response> {
    Result<Response> handled = co_await RunCatching(h, r);
    if (handled) co_return std::move(*handled);
    const platform::Error& error = handled.error();
    platform::log::Error("HTTP handler error", {{"err", error}, {"path", r.path}});
    co_return FailureAnswer(error);
  };
}

Result<> Server::Render(Response& w, Request& r, const views::Component& c) {
  // The size of the page rendered last: the body makes room for that much at
  // once, so that a page of about the same size is not copied as it grows.
  static std::atomic<size_t> last_page_size = 0;
  views::RenderContext context;
  context.SetViewer(TRY(ViewerOf(r)));
  views::ResponseSink sink(w, last_page_size.load(std::memory_order_relaxed));
  TRY(c.Render(context, sink));
  last_page_size.store(w.body().size(), std::memory_order_relaxed);
  // The pages load only the server's own script, style sheet and icon, and
  // no other site may frame them.
  w.set("Content-Security-Policy", kPagePolicy);
  w.set("X-Content-Type-Options", "nosniff");
  w.set("X-Frame-Options", "DENY");
  w.set("Referrer-Policy", "same-origin");
  // Every page is an HTML document: its type is the one sniffing its first
  // bytes would give, without reading them.
  w.set("Content-Type", "text/html; charset=utf-8");
  return {};
}

Result<> hxRedirect(Response& w, Request& r, std::string_view url) {
  // No redirect carries a body: a browser shows none, and a script reads the header.
  if (!r["HX-Request"].empty()) {
    w.set("Hx-Redirect", url);
  } else {
    w.set("Location", url);
  }
  w.result(303);
  return {};
}

}  // namespace routes
