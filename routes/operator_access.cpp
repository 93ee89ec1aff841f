// Who may operate, and what a page shows them.

#include "platform/http/error_text.h"
#include "platform/url_escape.h"
#include "routes/routes.h"
#include "routes/session_cookie.h"

namespace routes {

Result<bool> Server::MayOperate(const Request& r) {
  if (!sign_in_) return true;
  return sign_in_->IsSignedIn(SessionToken(r));
}

Result<views::Viewer> Server::ViewerOf(const Request& r) {
  using Role = views::Viewer::Role;
  if (!sign_in_) return views::Viewer{};
  return views::Viewer{.role = TRY(MayOperate(r)) ? Role::kOperator : Role::kVisitor,
                       .page_path = ReturnPath(r)};
}

HTTPHandler OperatorOnly(std::shared_ptr<Server> server, HTTPHandler h) {
  return [server = std::move(server), h = std::move(h)](Request& r) -> Handled {
    if (CO_TRY(server->MayOperate(r))) co_return co_await h(r);
    Response w;
    if (r.method_string() == "GET" || r.method_string() == "HEAD") {
      w.set("Location", "/sign-in?next=" + platform::EscapeQueryComponent(ReturnPath(r)));
      w.result(303);
    } else {
      platform::http::WriteErrorText(w, 401);
    }
    co_return w;
  };
}

}  // namespace routes
