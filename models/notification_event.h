#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time_point.h"

namespace models {

// What a notification tells of. The values are bits, so that a target keeps
// the events it wants as one number.
enum class NotificationEventKind : int64_t {
  kMapEnd = 1,      // a map ended: its table
  kCaptureEnd = 2,  // a capture ended: its totals
  kServerDown = 4,  // a capture's server stopped answering
  kServerUp = 8,    // ... and answers again
};

inline constexpr NotificationEventKind kNotificationEventKinds[] = {
    NotificationEventKind::kMapEnd, NotificationEventKind::kCaptureEnd,
    NotificationEventKind::kServerDown, NotificationEventKind::kServerUp};

// "map_end", "capture_end", "server_down", "server_up".
std::string_view EventName(NotificationEventKind kind);
// The event of a name EventName gives; none for any other text.
std::optional<NotificationEventKind> EventFromName(std::string_view name);

// One event as the outbox keeps it: a reference to what is stored, not a copy
// of it, so that writing one costs a poll a single small row per target.
struct NotificationEvent {
  NotificationEventKind Kind = NotificationEventKind::kMapEnd;
  int64_t CaptureID = 0;
  int64_t MapScoreID = 0;  // kMapEnd: the map that ended; 0 otherwise
  std::string Reason;      // kServerDown: why, in words; empty otherwise
  platform::TimePoint At;  // when it happened

  friend bool operator==(const NotificationEvent&, const NotificationEvent&) = default;
};

// The form a target is sent its messages in.
enum class NotificationFormat { kDiscord, kSlack, kWebhook };

// "discord", "slack", "webhook".
std::string_view FormatName(NotificationFormat format);
// The format of a name FormatName gives; none for any other text.
std::optional<NotificationFormat> FormatFromName(std::string_view name);

}  // namespace models
