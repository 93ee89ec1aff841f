#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/error.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "services/capture.h"
#include "views/render.h"
#include "views/sink.h"

namespace routes {

using platform::Result;
using platform::http::Headers;
using platform::http::Request;
using platform::http::ResponseWriter;

// A request handler that reports failure instead of answering it; Make turns
// it into an ordinary handler.
using HTTPHandler = std::function<Result<>(ResponseWriter&, Request&)>;

// The request handlers. Built once before serving and only read afterwards, so
// any number of requests use it at once.
class Server {
 public:
  explicit Server(std::shared_ptr<services::CaptureService> cs) : cs(std::move(cs)) {}

  // GET /health: "Up and running!".
  Result<> HandleHealth(ResponseWriter& w, Request& r);
  // GET /: the active captures as cards, then the ended ones, most recently
  // ended first.
  Result<> HandleHome(ResponseWriter& w, Request& r);
  // GET /captures/{captureID}: the capture's score table. An identifier that
  // is no signed 64-bit decimal fails with kInvalidInput, a missing capture
  // with kNotFound.
  Result<> HandleCapture(ResponseWriter& w, Request& r);
  // GET /captures/{captureID}/scores.csv and .../scores.json: the capture's
  // score table as a download (see ScoresCsv, ScoresJson); fails as
  // HandleCapture does.
  Result<> HandleCaptureScoresCsv(ResponseWriter& w, Request& r);
  Result<> HandleCaptureScoresJson(ResponseWriter& w, Request& r);
  // DELETE /captures/{captureID}: deletes the capture and redirects to "/";
  // a missing capture is deleted already and also redirects.
  Result<> HandleCaptureDelete(ResponseWriter& w, Request& r);
  // POST /captures/{captureID}/end and .../resume: ends the capture (the
  // scanner stops polling it; its page and exports stay) or makes it active
  // again, then redirects to the capture's page. A missing capture fails with
  // kNotFound, a malformed identifier with kInvalidInput.
  Result<> HandleCaptureEnd(ResponseWriter& w, Request& r);
  Result<> HandleCaptureResume(ResponseWriter& w, Request& r);
  // GET /captures/{captureID}/status.json: whether the capture is live, from
  // the scanner's last poll (see StatusJson); fails as HandleCapture does.
  Result<> HandleCaptureStatusJson(ResponseWriter& w, Request& r);
  // GET /new/capture: the empty capture form.
  Result<> HandleCaptureForm(ResponseWriter& w, Request& r);
  // POST /new/capture: checks the form, probes the game server and stores the
  // capture, then redirects to "/". A failed check, a failed probe or a name
  // already in use shows the form again with the messages; that is not an error.
  Result<> HandleCaptureCreate(ResponseWriter& w, Request& r);

 private:
  std::shared_ptr<services::CaptureService> cs;
};

// The handlers over `cs`, the one service every request reaches the store through.
std::shared_ptr<Server> NewServer(std::shared_ptr<services::CaptureService> cs);

// Binds a handler method to the server, for Make.
inline HTTPHandler Bind(std::shared_ptr<Server> server,
                        Result<> (Server::*handler)(ResponseWriter&, Request&)) {
  return std::bind_front(handler, std::move(server));
}

// Runs `h`; when it fails, logs "HTTP handler error" with the error and the
// request's decoded path, and, if the handler wrote nothing, answers 404 for a
// missing capture or a malformed identifier and 500 for any other failure.
platform::http::Handler Make(HTTPHandler h);

// The Content-Security-Policy of every page: scripts, styles, images and
// fetches from the server itself only, forms posted to it only, no framing.
inline constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Renders the page `c` into the response; the response gets nothing unless the
// whole page rendered. Returns the rendering's error. A rendered page carries
// kPagePolicy, X-Content-Type-Options "nosniff", X-Frame-Options "DENY" and
// Referrer-Policy "same-origin".
Result<> Render(ResponseWriter& w, Request& r, const views::Component& c);

// Redirects to `url` with 303: through the header Hx-Redirect when the
// request came from the page's script (a non-empty HX-Request header), else
// through Location. Never fails.
Result<> hxRedirect(ResponseWriter& w, Request& r, std::string_view url);

}  // namespace routes
