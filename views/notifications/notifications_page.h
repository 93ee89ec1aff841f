#pragma once

#include <map>
#include <string>
#include <vector>

#include "models/notification_store.h"
#include "views/render.h"

namespace views {

// The values of the form that adds a target, as submitted.
struct NotificationFormValues {
  std::string Kind = "discord";
  std::string Url;
  std::vector<std::string> Events;  // the names of the boxes checked (one field per event)
  std::string Captures;             // capture ids as typed; empty for all
};

// The operator's page of notification targets, inside Base (literals from
// views/notifications/notifications_page, whose markup lists the slots):
// `test_answer` (empty for none) above the list; each of `targets` with its
// kind, its URL's hint (platform::net::UrlHint: the URL itself is never
// written), its events, its captures ("all" without any), its last delivery
// (UTC, or "none yet"), how many wait and were given up, its last error
// ("none") and its test and delete buttons; then the form with `values`
// (each value cut to at most 2,048 bytes) and the entries of `errors` under
// "kind", "url", "events" and "captures". Every value is escaped.
Component NotificationsPage(std::vector<models::NotificationTarget> targets,
                            NotificationFormValues values,
                            std::map<std::string, std::string> errors, std::string test_answer);

}  // namespace views
