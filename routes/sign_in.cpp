#include <fmt/format.h>

#include "platform/form.h"
#include "platform/http/client_address.h"
#include "platform/local_path.h"
#include "routes/routes.h"
#include "routes/session_cookie.h"
#include "views/sign_in/sign_in_form.h"

namespace routes {
namespace {

using Outcome = services::OperatorSignIn::Outcome;

// Where to go after signing in: the form's "next" when it is a local path
// other than the sign-in page itself, else "/".
std::string NextPath(const platform::FormValues& form) {
  const std::string_view next = form.Get("next");
  if (!platform::IsLocalPath(next) || next.starts_with("/sign-in")) return "/";
  return std::string(next);
}

// What the form says to an attempt refused without a password check.
std::string RefusalMessage(const Outcome& outcome) {
  if (outcome.kind == Outcome::Kind::kBusy) {
    return "Other sign-ins are being checked: try again in a moment";
  }
  return fmt::format("Too many wrong passwords: try again in {} seconds",
                     outcome.retry_after.count());
}

}  // namespace

Handled Server::HandleSignInForm(Request& r) {
  const std::string next = NextPath(platform::ParseForm(r));
  Response w;
  if (CO_TRY(MayOperate(r))) {
    CO_TRY(hxRedirect(w, r, next));
  } else {
    CO_TRY(Render(w, r, views::SignInForm(next, "")));
  }
  co_return w;
}

Handled Server::HandleSignIn(Request& r) {
  const platform::FormValues form = platform::ParseForm(r);
  const std::string next = NextPath(form);
  const std::string client = platform::http::ClientAddress(r, trusted_proxy_);
  // The password check is an Argon2id verification: it holds a thread.
  Result<Outcome> checked = co_await blocking_.Run(
      [this, &client, &form] { return sign_in_->SignIn(client, form.Get("password")); });
  const Outcome outcome = CO_TRY(std::move(checked));
  Response w;
  switch (outcome.kind) {
    case Outcome::Kind::kSignedIn: {
      const auto max_age = services::OperatorSignIn::kSessionLifetime.count();
      w.set("Set-Cookie", SessionCookie(r, outcome.token, max_age));
      CO_TRY(hxRedirect(w, r, next));
      break;
    }
    case Outcome::Kind::kWrongPassword:
      w.result(401);
      CO_TRY(Render(w, r, views::SignInForm(next, "Wrong password")));
      break;
    case Outcome::Kind::kTooManyAttempts:
    case Outcome::Kind::kBusy:
      w.set("Retry-After", std::to_string(outcome.retry_after.count()));
      w.result(429);
      CO_TRY(Render(w, r, views::SignInForm(next, RefusalMessage(outcome))));
      break;
  }
  co_return w;
}

Handled Server::HandleSignOut(Request& r) {
  const std::string token(SessionToken(r));
  Result<> signed_out = co_await blocking_.Run([this, &token] { return sign_in_->SignOut(token); });
  CO_TRY(std::move(signed_out));
  Response w;
  w.set("Set-Cookie", SessionCookie(r, "", 0));
  CO_TRY(hxRedirect(w, r, "/"));
  co_return w;
}

}  // namespace routes
