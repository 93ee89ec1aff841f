// Ending, resuming and the live status of a capture, and the maps its
// totals count.

#include "routes/capture.h"
#include "routes/entity_tag.h"
#include "routes/live_json.h"
#include "routes/routes.h"
#include "routes/status_json.h"

namespace routes {
namespace {

std::string PagePath(int64_t id) { return "/captures/" + std::to_string(id); }

// The redirect to the capture's page once `change` (a write to the store,
// done on `blocking`) has succeeded.
template <typename Change>
Handled RedirectAfter(platform::BlockingPool& blocking, Request& r, int64_t id, Change change) {
  Result<> changed = co_await blocking.Run(std::move(change));
  CO_TRY(std::move(changed));
  Response w;
  CO_TRY(hxRedirect(w, r, PagePath(id)));
  co_return w;
}

}  // namespace

Handled Server::HandleCaptureEnd(Request& r) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  co_return co_await RedirectAfter(blocking_, r, id, [this, id] { return cs->EndCapture(id); });
}

Handled Server::HandleCaptureResume(Request& r) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  co_return co_await RedirectAfter(blocking_, r, id, [this, id] { return cs->ResumeCapture(id); });
}

Handled Server::HandleMapExclude(Request& r) { return SetMapExcluded(r, true); }

Handled Server::HandleMapInclude(Request& r) { return SetMapExcluded(r, false); }

Handled Server::SetMapExcluded(Request& r, bool excluded) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  const int64_t map_id = CO_TRY(ParseCaptureID(r.PathValue("mapID")));
  co_return co_await RedirectAfter(blocking_, r, id, [this, id, map_id, excluded] {
    return cs->SetMapExcluded(id, map_id, excluded);
  });
}

Handled Server::HandleCaptureStatusJson(Request& r) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  const models::CaptureEnd end = CO_TRY(cs->GetCaptureEnd(id));
  const std::string body = CO_TRY(StatusJson(end, cs->GetLiveStatus(id)));
  Response w;
  w.set("Content-Type", "application/json");
  w.set("Cache-Control", "no-store");
  w.body().append(body);
  co_return w;
}

Handled Server::HandleCaptureLiveJson(Request& r) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  const models::CaptureWithEnd page = CO_TRY(cs->GetCaptureWithEnd(id));
  const LiveDocument document = CO_TRY(LiveJson(page.Record, page.End, cs->GetLiveStatus(id)));
  Response w;
  w.set("Content-Type", "application/json");
  // Kept, but asked again each time: the tag decides.
  w.set("Cache-Control", "no-cache");
  if (document.LastAnswer) w.set("Last-Answer", *document.LastAnswer);
  w.body().append(document.Body);
  co_return AnswerUnlessUnchanged(r, std::move(w));
}

}  // namespace routes
