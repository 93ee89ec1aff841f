#include "models/notification_event.h"

#include <array>
#include <utility>

namespace models {
namespace {

constexpr std::array<std::pair<NotificationEventKind, std::string_view>, 4> kEventNames = {{
    {NotificationEventKind::kMapEnd, "map_end"},
    {NotificationEventKind::kCaptureEnd, "capture_end"},
    {NotificationEventKind::kServerDown, "server_down"},
    {NotificationEventKind::kServerUp, "server_up"},
}};

constexpr std::array<std::pair<NotificationFormat, std::string_view>, 3> kFormatNames = {{
    {NotificationFormat::kDiscord, "discord"},
    {NotificationFormat::kSlack, "slack"},
    {NotificationFormat::kWebhook, "webhook"},
}};

template <typename Value, size_t N>
std::string_view NameOf(const std::array<std::pair<Value, std::string_view>, N>& names,
                        Value value) {
  for (const auto& [known, name] : names) {
    if (known == value) return name;
  }
  return "";
}

template <typename Value, size_t N>
std::optional<Value> ValueOf(const std::array<std::pair<Value, std::string_view>, N>& names,
                             std::string_view name) {
  for (const auto& [value, known] : names) {
    if (known == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view EventName(NotificationEventKind kind) { return NameOf(kEventNames, kind); }

std::optional<NotificationEventKind> EventFromName(std::string_view name) {
  return ValueOf(kEventNames, name);
}

std::string_view FormatName(NotificationFormat format) { return NameOf(kFormatNames, format); }

std::optional<NotificationFormat> FormatFromName(std::string_view name) {
  return ValueOf(kFormatNames, name);
}

}  // namespace models
