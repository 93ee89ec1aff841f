/*
 * Checks the fields entered for a notification target and builds the target from them, collecting
 * a message per faulty field instead of stopping at the first. It also posts a test message
 * straight to a target, past the outbox and its retries, and puts the outcome into a sentence.
 */
#include "services/notification_targets.h"

#include <fmt/format.h>

#include "platform/text/parse_int.h"
#include "platform/text/white_space.h"
#include "services/notification_format.h"

namespace services {
namespace {

constexpr size_t kMaxUrlBytes = 2048;

// The capture ids of `text`, comma-separated; none when any is not a
// positive id.
std::optional<std::vector<int64_t>> CaptureIDs(std::string_view text) {
  std::vector<int64_t> ids;
  // Blank text is valid and gives an empty list, which is not the same as the nullopt for a bad
  // id.
  if (platform::TrimWhiteSpace(text).empty()) return ids;
  while (true) {
    const size_t comma = text.find(',');
    // Without a further comma, substr takes all that is left, and the loop ends after this part:
    // "3, 12" gives 3 and 12. Duplicates are kept.
    const std::string_view part = platform::TrimWhiteSpace(text.substr(0, comma));
    const auto id = platform::ParseInt64(part);
    if (!id || *id <= 0 || part.starts_with('+')) return std::nullopt;
    ids.push_back(*id);
    if (comma == std::string_view::npos) return ids;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<models::NotificationTarget> ReadNotificationTarget(
    const NotificationTargetFields& fields, std::map<std::string, std::string>& errors) {
  models::NotificationTarget target;
  if (const auto format = models::FormatFromName(fields.kind)) {
    target.Format = *format;
  } else {
    errors["kind"] = "Choose Discord, Slack or Webhook";
  }
  const std::string_view url = platform::TrimWhiteSpace(fields.url);
  if (url.empty()) {
    errors["url"] = "The URL is required";
  } else if (url.size() > kMaxUrlBytes) {
    errors["url"] = fmt::format("The URL is longer than {} bytes", kMaxUrlBytes);
  } else if (auto checked = platform::net::CheckNotificationUrl(url); !checked) {
    errors["url"] = checked.error().message();
  }
  target.Url = std::string(url);
  for (const std::string& name : fields.events) {
    const auto kind = models::EventFromName(name);
    if (!kind) {
      errors["events"] = "Unknown event";
      break;
    }
    // Event kinds are bits of one integer, so a name given twice changes nothing and 0 means that
    // none was chosen.
    target.Events |= static_cast<int64_t>(*kind);
  }
  // The check for an existing entry keeps "Unknown event" from being overwritten when the unknown
  // name came first.
  if (target.Events == 0 && !errors.contains("events"))
    errors["events"] = "Choose at least one event";
  if (auto ids = CaptureIDs(fields.captures)) {
    target.CaptureIDs = std::move(*ids);
  } else {
    errors["captures"] = "Capture ids are whole numbers above 0, separated by commas";
  }
  // Any entry counts, even one the caller left there, so `errors` has to come in empty.
  if (!errors.empty()) return std::nullopt;
  return target;
}

std::string SendTestNotification(const models::NotificationTarget& target,
                                 const platform::net::HttpClientSettings& client) {
  const ComposedMessage message = TestNotification(target.Format, platform::TimePoint::Now());
  // Blocks the caller until the post ends, as no stop flag is passed. Any status is reported as an
  // answer, a 500 as much as a 200.
  const auto reply =
      platform::net::PostHttp(target.Url, message.content_type, message.body, client);
  if (!reply) return "The test failed: " + reply.error().message() + ".";
  return fmt::format("The target answered {}.", reply->status);
}

}  // namespace services
