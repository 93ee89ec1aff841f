#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/blocking_pool.h"
#include "platform/error.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "services/capture.h"
#include "services/operator_sign_in.h"
#include "views/render.h"
#include "views/sink.h"

namespace routes {

using platform::Result;
using platform::http::Request;
using platform::http::Response;

// What a handler coroutine gives: its response, or the failure that Make
// answers instead.
using Handled = boost::asio::awaitable<Result<Response>>;

// A request handler that reports failure instead of answering it; Make turns
// it into an ordinary handler.
using HTTPHandler = std::function<Handled(Request&)>;

// The request handlers, coroutines on the connection's I/O thread. What holds
// a thread (the store's writes, a password check) they await on `blocking`,
// which must outlive every request. Built once before serving and only read
// afterwards, so any number of requests use it at once.
class Server {
 public:
  // `sign_in` is null when no operator password is configured: then everyone
  // may operate and the sign-in routes are not served. `trusted_proxy` is the
  // address of the reverse proxy whose X-Forwarded-For counts
  // (platform/http/client_address.h), empty for none.
  Server(std::shared_ptr<services::CaptureService> cs, platform::BlockingPool& blocking,
         std::shared_ptr<services::OperatorSignIn> sign_in = nullptr,
         std::string trusted_proxy = "")
      : cs(std::move(cs)),
        blocking_(blocking),
        sign_in_(std::move(sign_in)),
        trusted_proxy_(std::move(trusted_proxy)) {}

  // GET /health: "Up and running!" when the store can read its captures and
  // write, else 503 with the store's error (logged, unless it is the store's
  // own news that it cannot write, which it logged itself); never fails.
  Handled HandleHealth(Request& r);
  // GET /: the active captures as cards, then the ended ones, most recently
  // ended first.
  Handled HandleHome(Request& r);
  // GET /captures/{captureID}: the capture's score table, under an ETag as
  // live.json is. An identifier that is no signed 64-bit decimal fails with
  // kInvalidInput, a missing capture with kNotFound.
  Handled HandleCapture(Request& r);
  // GET /captures/{captureID}/scores.csv and .../scores.json: the capture's
  // score table as a download (see ScoresCsv, ScoresJson), the JSON under an
  // ETag as live.json is; fails as HandleCapture does.
  Handled HandleCaptureScoresCsv(Request& r);
  Handled HandleCaptureScoresJson(Request& r);
  // DELETE /captures/{captureID}: deletes the capture and redirects to "/";
  // a missing capture is deleted already and also redirects.
  Handled HandleCaptureDelete(Request& r);
  // POST /captures/{captureID}/end and .../resume: ends the capture (the
  // scanner stops polling it; its page and exports stay) or makes it active
  // again, then redirects to the capture's page. A missing capture fails with
  // kNotFound, a malformed identifier with kInvalidInput.
  Handled HandleCaptureEnd(Request& r);
  Handled HandleCaptureResume(Request& r);
  // POST /captures/{captureID}/maps/{mapID}/exclude and .../include: leaves
  // the capture's map out of its totals or counts it again, then redirects
  // to the capture's page. Ids that are malformed fail with kInvalidInput,
  // ids that do not belong together with kNotFound.
  Handled HandleMapExclude(Request& r);
  Handled HandleMapInclude(Request& r);
  // GET /captures/{captureID}/status.json: whether the capture is live, from
  // the scanner's last poll (see StatusJson); fails as HandleCapture does.
  Handled HandleCaptureStatusJson(Request& r);
  // GET /captures/{captureID}/live.json: what the open page refreshes from
  // (see LiveJson), with Last-Answer set to the game server's last answer
  // when there was one, under an ETag: an If-None-Match naming the current
  // one is answered 304 with no body (AnswerUnlessUnchanged). Fails as
  // HandleCapture does.
  Handled HandleCaptureLiveJson(Request& r);
  // GET /new/capture: the empty capture form.
  Handled HandleCaptureForm(Request& r);
  // POST /new/capture: checks the form, probes the game server (awaiting its
  // status query on the I/O thread) and stores the capture, then redirects
  // to "/". A failed check, a failed probe or a name
  // already in use shows the form again with the messages; that is not an error.
  Handled HandleCaptureCreate(Request& r);

  // The operator's sign-in (routes/sign_in.cpp), served only when it is
  // configured. GET /sign-in: the form, or straight back to the page named by
  // the query's "next" (a local path, else "/") for a signed-in operator.
  // POST /sign-in: checks "password" and, when it matches, sets the session
  // cookie and redirects to "next"; a wrong password shows the form again
  // with 401; an attempt refused by a guessing limit, or while every password
  // check is taken, 429 with Retry-After. POST /sign-out: ends the
  // session, if any, clears the cookie and redirects to "/". Fails only when
  // the session store fails.
  Handled HandleSignInForm(Request& r);
  Handled HandleSignIn(Request& r);
  Handled HandleSignOut(Request& r);

  // Whether `r` may change state: always without sign-in, else when it
  // carries the cookie of a live session. Fails when the store fails.
  Result<bool> MayOperate(const Request& r);

  // Renders the page `c` into the response for the viewer of `r` (ViewerOf);
  // the response gets nothing unless the whole page rendered. Returns the
  // rendering's error. A rendered page carries kPagePolicy,
  // X-Content-Type-Options "nosniff", X-Frame-Options "DENY",
  // Referrer-Policy "same-origin" and Content-Type "text/html;
  // charset=utf-8", in that order. Every handler renders its pages through
  // this, so every page shows its operator controls to operators only.
  Result<> Render(Response& w, Request& r, const views::Component& c);

 private:
  // HandleMapExclude and HandleMapInclude: leaves the map out or counts it.
  Handled SetMapExcluded(Request& r, bool excluded);

  // Who `r` comes from, for the page's operator controls (views/viewer.h).
  Result<views::Viewer> ViewerOf(const Request& r);

  std::shared_ptr<services::CaptureService> cs;
  platform::BlockingPool& blocking_;
  std::shared_ptr<services::OperatorSignIn> sign_in_;
  std::string trusted_proxy_;
};

// The handlers over `cs`, the one service every request reaches the store
// through, awaiting what blocks on `blocking`, and the sign-in, if
// configured (see Server).
std::shared_ptr<Server> NewServer(std::shared_ptr<services::CaptureService> cs,
                                  platform::BlockingPool& blocking,
                                  std::shared_ptr<services::OperatorSignIn> sign_in = nullptr,
                                  std::string trusted_proxy = "");

// Binds a handler method to the server, for Make.
inline HTTPHandler Bind(std::shared_ptr<Server> server, Handled (Server::*handler)(Request&)) {
  return std::bind_front(handler, std::move(server));
}

// Runs `h`; when it fails or throws, logs "HTTP handler error" with the error
// (an exception's text) and the request's decoded path, and answers 404 for a
// missing capture or a malformed identifier, 503 with the error's message on
// a line after the status for a store that cannot write (kUnavailable), and
// 500 for any other failure. The one exception that leaves the handler is
// WorkNotStarted, which the server answers itself.
platform::http::Handler Make(HTTPHandler h);

// The Content-Security-Policy of every page: scripts, styles, images and
// fetches from the server itself only, forms posted to it only, no framing.
inline constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// `h` for a route that only the operator may use (the route table's
// operator_only): a request for which server->MayOperate is false reaches
// nothing and is answered 303 to "/sign-in?next=<its path>" when it is a GET
// or HEAD, 401 otherwise. Without sign-in every request passes.
HTTPHandler OperatorOnly(std::shared_ptr<Server> server, HTTPHandler h);

// Redirects to `url` with 303: through the header Hx-Redirect when the
// request came from the page's script (a non-empty HX-Request header), else
// through Location. Never fails.
Result<> hxRedirect(Response& w, Request& r, std::string_view url);

}  // namespace routes
