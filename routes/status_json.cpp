#include "routes/status_json.h"

#include <nlohmann/json.hpp>

#include "routes/utc_time_text.h"

namespace routes {
namespace {

using nlohmann::json;

platform::Result<json> TimeOrNull(const std::optional<platform::TimePoint>& t) {
  if (!t) return json(nullptr);
  return json(TRY(UtcTimeText(*t)));
}

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json NumberOrNull(const std::optional<int64_t>& n) { return n ? json(*n) : json(nullptr); }

}  // namespace

platform::Result<nlohmann::json> StatusDocument(const models::CaptureEnd& end,
                                                const std::optional<services::LiveStatus>& live) {
  const services::LiveStatus known = live.value_or(services::LiveStatus{});
  std::string state = "waiting";
  std::optional<platform::TimePoint> since;
  json reason = nullptr;
  if (!end.Active) {
    state = "ended";
    since = end.EndedAt;
  } else if (known.FailingSince) {
    state = "not_answering";
    since = known.FailingSince;
    reason = known.Reason;
  } else if (known.LastAnswer) {
    state = "live";
    since = known.LastAnswer;
  }
  return json{
      {"state", state},
      {"last_answer", TRY(TimeOrNull(known.LastAnswer))},
      {"since", TRY(TimeOrNull(since))},
      {"map", TextOrNull(known.Map)},
      {"gametype", TextOrNull(known.Gametype)},
      {"players", NumberOrNull(known.Players)},
      {"max_players", NumberOrNull(known.MaxPlayers)},
      {"hostname", TextOrNull(known.Hostname)},
      {"error", end.Active ? TextOrNull(known.Error) : json(nullptr)},
      {"reason", reason},
      {"storing", known.StoreError.empty()},
      {"store_error", TextOrNull(known.StoreError)},
  };
}

platform::Result<std::string> StatusJson(const models::CaptureEnd& end,
                                         const std::optional<services::LiveStatus>& live) {
  return TRY(StatusDocument(end, live)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace routes
