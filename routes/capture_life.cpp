// Ending, resuming and the live status of a capture.

#include "routes/capture.h"
#include "routes/routes.h"
#include "routes/status_json.h"

namespace routes {
namespace {

std::string PagePath(int64_t id) { return "/captures/" + std::to_string(id); }

}  // namespace

Result<> Server::HandleCaptureEnd(ResponseWriter& w, Request& r) {
  const int64_t id = TRY(ParseCaptureID(r.PathValue("captureID")));
  TRY(cs->EndCapture(id));
  return hxRedirect(w, r, PagePath(id));
}

Result<> Server::HandleCaptureResume(ResponseWriter& w, Request& r) {
  const int64_t id = TRY(ParseCaptureID(r.PathValue("captureID")));
  TRY(cs->ResumeCapture(id));
  return hxRedirect(w, r, PagePath(id));
}

Result<> Server::HandleCaptureStatusJson(ResponseWriter& w, Request& r) {
  const int64_t id = TRY(ParseCaptureID(r.PathValue("captureID")));
  const models::CaptureEnd end = TRY(cs->GetCaptureEnd(id));
  const std::string body = TRY(StatusJson(end, cs->GetLiveStatus(id)));
  w.headers().Set("Content-Type", "application/json");
  w.headers().Set("Cache-Control", "no-store");
  w.Write(body);
  return {};
}

}  // namespace routes
