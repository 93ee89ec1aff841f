#pragma once

#include <memory>

#include "models/notification_store.h"
#include "platform/blocking_pool.h"
#include "platform/net/http_client.h"
#include "routes/routes.h"
#include "views/notifications/notifications_page.h"

namespace routes {

// The operator's notification targets. Every store call and test send runs on
// `blocking`, which must outlive every request; pages render through
// `server` (Server::Render). Register them operator only, and the three
// POSTs refused to other sites (as main.cpp does).
class NotificationRoutes {
 public:
  NotificationRoutes(std::shared_ptr<Server> server,
                     std::shared_ptr<models::NotificationStore> store,
                     platform::BlockingPool& blocking, platform::net::HttpClientSettings client)
      : server_(std::move(server)),
        store_(std::move(store)),
        blocking_(blocking),
        client_(std::move(client)) {}

  // GET /notifications: the targets and the empty form.
  Handled HandlePage(Request& r);
  // POST /notifications: checks the form (services::ReadNotificationTarget)
  // and stores the target, then redirects to /notifications; a form at fault
  // shows the page again with its values and messages, which is not an error.
  Handled HandleCreate(Request& r);
  // POST /notifications/{id}/test: sends a test message and shows the page
  // with its answer. A missing target fails with kNotFound, a malformed id
  // with kInvalidInput.
  Handled HandleTest(Request& r);
  // POST /notifications/{id}/delete: deletes the target and what it still had
  // to send, then redirects to /notifications; a missing target is deleted
  // already. A malformed id fails with kInvalidInput.
  Handled HandleDelete(Request& r);

 private:
  // The page with the targets as stored now.
  Handled Page(Request& r, views::NotificationFormValues values,
               std::map<std::string, std::string> errors, std::string test_answer);

  std::shared_ptr<Server> server_;
  std::shared_ptr<models::NotificationStore> store_;
  platform::BlockingPool& blocking_;
  platform::net::HttpClientSettings client_;
};

// Binds a handler method to the routes, for Make.
inline HTTPHandler Bind(std::shared_ptr<NotificationRoutes> routes,
                        Handled (NotificationRoutes::*handler)(Request&)) {
  return std::bind_front(handler, std::move(routes));
}

}  // namespace routes
