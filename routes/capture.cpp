#include "routes/capture.h"

#include <fmt/format.h>

#include "platform/form.h"
#include "platform/text/parse_int.h"
#include "routes/routes.h"
#include "views/capture/capture.h"

namespace routes {

using platform::Error;

std::pair<views::CaptureFormValues, std::map<std::string, std::string>> parseCaptureFormAndValidate(
    const Request& r) {
  platform::FormValues form = platform::ParseForm(r);
  views::CaptureFormValues values{.Host = std::string(form.Get("host")),
                                  .Port = std::string(form.Get("port")),
                                  .Name = std::string(form.Get("name"))};
  std::map<std::string, std::string> errors;
  if (values.Host.empty()) errors["host"] = "Host needs to be set";
  if (values.Port.empty()) errors["port"] = "Port needs to be set";
  if (values.Name.size() < 5 || values.Name.size() > 50) {
    errors["name"] = "Name needs to be between 5 and 50 characters long";
  }
  return {std::move(values), std::move(errors)};
}

Result<int64_t> ParseCaptureID(std::string_view text) {
  const auto id = platform::ParseInt64(text);
  if (!id) {
    return platform::Fail(Error::InvalidInput(fmt::format(
        "parsing capture id \"{}\": {}", text, platform::ParseIntErrorText(id.error()))));
  }
  return *id;
}

Result<> Server::HandleCapture(ResponseWriter& w, Request& r) {
  int64_t id = TRY(ParseCaptureID(r.PathValue("captureID")));
  models::Capture capture = TRY(cs->GetCaptureById(id));
  models::CaptureEnd end = TRY(cs->GetCaptureEnd(id));
  return Render(w, r, views::Capture(std::move(capture), std::move(end)));
}

Result<> Server::HandleCaptureDelete(ResponseWriter& w, Request& r) {
  int64_t id = TRY(ParseCaptureID(r.PathValue("captureID")));
  TRY(cs->DeleteCapture(id));
  return hxRedirect(w, r, "/");
}

Result<> Server::HandleCaptureForm(ResponseWriter& w, Request& r) {
  return Render(w, r, views::CaptureForm({}, {}));
}

Result<> Server::HandleCaptureCreate(ResponseWriter& w, Request& r) {
  auto [values, errors] = parseCaptureFormAndValidate(r);
  if (!errors.empty()) return Render(w, r, views::CaptureForm(values, errors));

  models::Capture capture{.Host = values.Host,
                          .Port = values.Port,
                          .Name = values.Name,
                          .Active = true,
                          .Start = platform::TimePoint::Now()};
  if (auto probed = cs->GetServerStatus(capture); !probed) {
    errors["host"] = probed.error().message();
    errors["port"] = probed.error().message();
    return Render(w, r, views::CaptureForm(values, errors));
  }
  if (auto stored = cs->CreateCapture(capture); !stored) {
    // A name in use is the operator's to change, not a failure of the server.
    if (!stored.error().IsNameTaken()) return stored;
    errors["name"] = "Name is already in use";
    return Render(w, r, views::CaptureForm(values, errors));
  }
  return hxRedirect(w, r, "/");
}

}  // namespace routes
