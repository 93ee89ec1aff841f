#include "platform/logger.h"
#include "routes/routes.h"

namespace routes {

Result<> Server::HandleHealth(ResponseWriter& w, Request&) {
  // Up means the store can read its captures, not merely that we answer.
  if (Result<> checked = cs->CheckStore(); !checked) {
    platform::log::Error("health check failed", {{"err", checked.error()}});
    w.headers().Set("Content-Type", "text/plain; charset=utf-8");
    w.headers().Set("X-Content-Type-Options", "nosniff");
    w.WriteHeader(503);
    w.Write(checked.error().message() + "\n");
    return {};
  }
  // The type the body would be sniffed as, set so that it need not be.
  w.headers().Set("Content-Type", "text/plain; charset=utf-8");
  w.Write("Up and running!");
  return {};
}

}  // namespace routes
