#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/notification_store.h"
#include "platform/net/http_client.h"

namespace services {

// The add form's fields as submitted: `events` holds the names of the events
// whose boxes were checked, `captures` the capture ids as typed.
struct NotificationTargetFields {
  std::string_view kind;
  std::string_view url;
  std::vector<std::string> events;
  std::string_view captures;
};

// The target the fields describe, or none with a message for each field at
// fault in `errors` (under "kind", "url", "events" or "captures"): a kind
// that is not discord, slack or webhook; a URL that CheckNotificationUrl
// refuses, or longer than 2,048 bytes; no event, or one of another name;
// captures that are not positive ids separated by commas (blanks allowed;
// none is all). The URL's text is never part of a message.
std::optional<models::NotificationTarget> ReadNotificationTarget(
    const NotificationTargetFields& fields, std::map<std::string, std::string>& errors);

// Sends a test message to `target` at once (not through the outbox) and says
// in words what came back: "The target answered 204." or "The test failed:
// <why>." Blocks for up to the client's total time-out. Never fails.
std::string SendTestNotification(const models::NotificationTarget& target,
                                 const platform::net::HttpClientSettings& client);

}  // namespace services
