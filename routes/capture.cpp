#include "routes/capture.h"

#include <fmt/format.h>

#include <cctype>
#include <chrono>

#include "models/cod4server_async.h"
#include "platform/form.h"
#include "platform/text/parse_int.h"
#include "platform/text/white_space.h"
#include "routes/entity_tag.h"
#include "routes/routes.h"
#include "services/poll_failure.h"
#include "views/capture/capture.h"

namespace routes {

using platform::Error;

namespace {

// How long the create form waits for the game server's answer.
constexpr auto kProbeTimeout = std::chrono::seconds(1);

// The status of the game server at `host` and `port`, awaited on the
// calling coroutine's executor (an I/O thread).
boost::asio::awaitable<Result<models::CoD4ServerStatus>> Probe(std::string host, std::string port) {
  auto server = models::NewCOD4ServerStatus(std::move(host), std::move(port), kProbeTimeout);
  if (!server) co_return platform::Fail(server.error());
  co_return co_await models::AsyncGetServerStatus(std::move(*server));
}

// Adds the message for a failed probe to `errors`: once, at the field at
// fault, in words first and then as the query said it.
void AddProbeFailure(const Error& error, std::map<std::string, std::string>& errors) {
  const services::PollFailure failure = services::DescribePollFailure(error);
  std::string said = std::string(failure.Reason);
  said[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(said[0])));
  errors[std::string(failure.Field)] = said + " (" + error.message() + ")";
}

// The capture form again, with the values sent and the messages for them.
Result<Response> FormAgain(Server& server, Request& r, const views::CaptureFormValues& values,
                           const std::map<std::string, std::string>& errors) {
  Response w;
  TRY(server.Render(w, r, views::CaptureForm(values, errors)));
  return w;
}

}  // namespace

std::pair<views::CaptureFormValues, std::map<std::string, std::string>> parseCaptureFormAndValidate(
    const Request& r) {
  platform::FormValues form = platform::ParseForm(r);
  views::CaptureFormValues values{
      .Host = std::string(form.Get("host")),
      .Port = std::string(form.Get("port")),
      // Blanks around a name would make it invisible or a look-alike of another.
      .Name = std::string(platform::TrimWhiteSpace(form.Get("name"))),
      .EndAfterMaps = std::string(platform::TrimWhiteSpace(form.Get("end_after_maps")))};
  std::map<std::string, std::string> errors;
  if (values.Host.empty()) errors["host"] = "Host needs to be set";
  if (values.Port.empty()) errors["port"] = "Port needs to be set";
  // Measured after trimming, so four letters with blanks around them are still too short.
  if (values.Name.size() < 5 || values.Name.size() > 50) {
    errors["name"] = "Name needs to be between 5 and 50 characters long";
  }
  // Empty is tested first because EndAfterMapsOf gives none both for an empty field and for a
  // malformed one, and only the second is an error.
  if (!values.EndAfterMaps.empty() && !EndAfterMapsOf(values.EndAfterMaps)) {
    errors["end_after_maps"] = "End after needs to be a number of maps from 1 to 99, or empty";
  }
  return {std::move(values), std::move(errors)};
}

std::optional<int64_t> EndAfterMapsOf(std::string_view text) {
  const std::optional<uint64_t> maps = platform::ParseDecimalDigits(text);
  // "0" and "100" parse but are refused here. The range test also comes before the cast, so a huge
  // unsigned value never reaches it.
  if (!maps || *maps < 1 || *maps > 99) return std::nullopt;
  return static_cast<int64_t>(*maps);
}

Result<int64_t> ParseCaptureID(std::string_view text) {
  const auto id = platform::ParseInt64(text);
  if (!id) {
    return platform::Fail(Error::InvalidInput(fmt::format(
        "parsing capture id \"{}\": {}", text, platform::ParseIntErrorText(id.error()))));
  }
  return *id;
}

Handled Server::HandleCapture(Request& r) {
  int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  models::CaptureWithEnd page = CO_TRY(cs->GetCaptureWithEnd(id));
  Response w;
  CO_TRY(Render(w, r, views::Capture(std::move(page.Record), std::move(page.End))));
  co_return AnswerUnlessUnchanged(r, std::move(w));
}

Handled Server::HandleCaptureDelete(Request& r) {
  int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  Result<> deleted = co_await blocking_.Run([this, id] { return cs->DeleteCapture(id); });
  CO_TRY(std::move(deleted));
  Response w;
  CO_TRY(hxRedirect(w, r, "/"));
  co_return w;
}

Handled Server::HandleCaptureForm(Request& r) {
  Response w;
  CO_TRY(Render(w, r, views::CaptureForm({}, {})));
  co_return w;
}

// g++ 12 takes the frame's recycled allocation, inlined here, for a
// mismatched one (GCC bug 109224, fixed in g++ 13).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
Handled Server::HandleCaptureCreate(Request& r) {
  auto [values, errors] = parseCaptureFormAndValidate(r);
  if (!errors.empty()) co_return FormAgain(*this, r, values, errors);

  models::Capture capture{.Host = values.Host,
                          .Port = values.Port,
                          .Name = values.Name,
                          .Active = true,
                          .Start = platform::TimePoint::Now()};
  if (auto probed = co_await Probe(capture.Host, capture.Port); !probed) {
    AddProbeFailure(probed.error(), errors);
    co_return FormAgain(*this, r, values, errors);
  }
  const std::optional<int64_t> maps = EndAfterMapsOf(values.EndAfterMaps);
  Result<> stored =
      co_await blocking_.Run([this, &capture, maps] { return cs->CreateCapture(capture, maps); });
  if (!stored) {
    // A name in use is the operator's to change, not a failure of the server.
    if (!stored.error().IsNameTaken()) co_return platform::Fail(stored.error());
    errors["name"] = "Name is already in use";
    co_return FormAgain(*this, r, values, errors);
  }
  Response w;
  CO_TRY(hxRedirect(w, r, "/"));
  co_return w;
}
#pragma GCC diagnostic pop

}  // namespace routes
