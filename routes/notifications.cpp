// The operator's notification targets: the page, adding, testing, deleting.

#include "routes/notifications.h"

#include "platform/form.h"
#include "routes/capture.h"
#include "services/notification_targets.h"

namespace routes {
namespace {

constexpr std::string_view kPagePath = "/notifications";

Handled RedirectToPage(Request& r) {
  Response w;
  CO_TRY(hxRedirect(w, r, kPagePath));
  co_return w;
}

// The add form as sent, its messages, and the target when it has none.
struct SentForm {
  views::NotificationFormValues values;
  std::map<std::string, std::string> errors;
  std::optional<models::NotificationTarget> target;
};

SentForm ReadForm(const Request& r) {
  const platform::FormValues form = platform::ParseForm(r);
  SentForm sent{.values = {.Kind = std::string(form.Get("kind")),
                           .Url = std::string(form.Get("url")),
                           .Captures = std::string(form.Get("captures"))}};
  for (models::NotificationEventKind kind : models::kNotificationEventKinds) {
    if (!form.Get(models::EventName(kind)).empty()) {
      sent.values.Events.emplace_back(models::EventName(kind));
    }
  }
  sent.target = services::ReadNotificationTarget({.kind = sent.values.Kind,
                                                  .url = sent.values.Url,
                                                  .events = sent.values.Events,
                                                  .captures = sent.values.Captures},
                                                 sent.errors);
  return sent;
}

}  // namespace

Handled NotificationRoutes::Page(Request& r, views::NotificationFormValues values,
                                 std::map<std::string, std::string> errors,
                                 std::string test_answer) {
  auto targets = co_await blocking_.Run([this] { return store_->GetTargets(); });
  std::vector<models::NotificationTarget> stored = CO_TRY(std::move(targets));
  Response w;
  CO_TRY(server_->Render(w, r,
                         views::NotificationsPage(std::move(stored), std::move(values),
                                                  std::move(errors), std::move(test_answer))));
  co_return w;
}

Handled NotificationRoutes::HandlePage(Request& r) { return Page(r, {}, {}, ""); }

Handled NotificationRoutes::HandleCreate(Request& r) {
  auto [values, errors, target] = ReadForm(r);
  if (!target) {
    std::string no_answer;
    co_return co_await Page(r, std::move(values), std::move(errors), std::move(no_answer));
  }
  Result<> stored = co_await blocking_.Run([this, &target] { return store_->AddTarget(*target); });
  CO_TRY(std::move(stored));
  co_return co_await RedirectToPage(r);
}

Handled NotificationRoutes::HandleTest(Request& r) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("id")));
  auto answer = co_await blocking_.Run([this, id]() -> Result<std::string> {
    const models::NotificationTarget target = TRY(store_->GetTarget(id));
    return services::SendTestNotification(target, client_);
  });
  std::string said = CO_TRY(std::move(answer));
  // Named values, not braced temporaries, as the arguments of a co_await:
  // g++ 12 frees such temporaries wrongly (free(): invalid pointer).
  views::NotificationFormValues values;
  std::map<std::string, std::string> errors;
  co_return co_await Page(r, std::move(values), std::move(errors), std::move(said));
}

Handled NotificationRoutes::HandleDelete(Request& r) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("id")));
  Result<> deleted = co_await blocking_.Run([this, id] { return store_->DeleteTarget(id); });
  CO_TRY(std::move(deleted));
  co_return co_await RedirectToPage(r);
}

}  // namespace routes
