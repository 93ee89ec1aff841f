#include <cctype>

#include "routes/capture.h"
#include "routes/entity_tag.h"
#include "routes/routes.h"
#include "routes/scores_csv.h"
#include "routes/scores_json.h"

namespace routes {
namespace {

// attachment; filename="<stem>-scores.<extension>", the stem made of the
// capture name's ASCII letters and digits, with one '_' for each run of
// anything else between them; "capture-<id>" when none is left. A client
// therefore gets no path, quote, control or non-ASCII byte from the name.
std::string AttachmentHeader(const models::Capture& capture, std::string_view extension) {
  std::string stem;
  bool gap = false;
  for (unsigned char c : capture.Name) {
    if (std::isalnum(c) == 0) {
      gap = !stem.empty();
      continue;
    }
    if (gap) stem += '_';
    gap = false;
    stem += static_cast<char>(c);
  }
  if (stem.empty()) stem = "capture-" + std::to_string(capture.ID);
  return "attachment; filename=\"" + stem + "-scores." + std::string(extension) + "\"";
}

// Loads the capture named by the path, as HandleCapture does.
Result<models::Capture> LoadCapture(services::CaptureService& cs, Request& r) {
  const int64_t id = TRY(ParseCaptureID(r.PathValue("captureID")));
  return cs.GetCaptureById(id);
}

// The download of `body`, an export of `capture`.
Response Download(const models::Capture& capture, std::string_view content_type,
                  std::string_view extension, const std::string& body) {
  Response w;
  w.set("Content-Type", content_type);
  w.set("Content-Disposition", AttachmentHeader(capture, extension));
  w.body().append(body);
  return w;
}

}  // namespace

Handled Server::HandleCaptureScoresCsv(Request& r) {
  const models::Capture capture = CO_TRY(LoadCapture(*cs, r));
  co_return Download(capture, "text/csv; charset=utf-8", "csv", CO_TRY(ScoresCsv(capture)));
}

Handled Server::HandleCaptureScoresJson(Request& r) {
  const models::Capture capture = CO_TRY(LoadCapture(*cs, r));
  co_return AnswerUnlessUnchanged(
      r, Download(capture, "application/json", "json", CO_TRY(ScoresJson(capture))));
}

}  // namespace routes
