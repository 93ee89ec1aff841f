#include "platform/logger.h"
#include "routes/routes.h"

namespace routes {

Handled Server::HandleHealth(Request&) {
  Response w;
  // Both answers are plain text; stated, so that the body need not be sniffed.
  w.set("Content-Type", "text/plain; charset=utf-8");
  // Up means the store can read its captures, not merely that we answer.
  if (Result<> checked = cs->CheckStore(); !checked) {
    // A store that cannot write has logged when that began; this is not news.
    if (!checked.error().IsUnavailable()) {
      platform::log::Error("health check failed", {{"err", checked.error()}});
    }
    w.set("X-Content-Type-Options", "nosniff");
    w.result(503);
    w.body().append(checked.error().message() + "\n");
    co_return w;
  }
  w.body().append("Up and running!");
  co_return w;
}

}  // namespace routes
