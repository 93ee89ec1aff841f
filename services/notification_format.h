#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "models/notification_event.h"
#include "platform/time_point.h"
#include "services/notification_delivery.h"
#include "services/notification_report.h"

namespace services {

// The most players a chat message lists (Discord and Slack); the rest are
// counted in a line "and N more". A name is cut to kMaxChatNameLength
// characters there, so that any table fits Discord's 4,096 characters of an
// embed's description.
inline constexpr size_t kMaxChatPlayers = 20;
inline constexpr size_t kMaxChatNameLength = 32;

// The message of `report` in `format`, sent at `sent_at`:
// - discord: {"allowed_mentions": {"parse": []}, "embeds": [one embed]} with
//   a title, the table in a code block as its description, the link as its url
//   (when absolute) and the time of the event; Markdown in names is escaped,
//   and no name pings anyone.
// - slack: {"text": ...} with the same table in a code block; &, < and > are
//   escaped as Slack asks, and Markdown in names is broken up.
// - webhook: the JSON document of the README, every player in full.
// Never fails.
ComposedMessage FormatNotification(models::NotificationFormat format,
                                   const NotificationReport& report, platform::TimePoint sent_at);

// A message that says only that it is a test, in `format`: for Discord and
// Slack a line of text, for a webhook {"event": "test", "sent_at": ...}.
ComposedMessage TestNotification(models::NotificationFormat format, platform::TimePoint sent_at);

// The composer of delivery: each row's report read from `store` (links under
// `public_url`), formatted for its target at the time of the send.
NotificationComposer ComposeFromStore(std::shared_ptr<models::Persistence> store,
                                      std::string public_url);

// The first `count` characters (UTF-8 code points) of `text`.
std::string_view FirstCharacters(std::string_view text, size_t count);

}  // namespace services
