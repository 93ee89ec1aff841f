#include "routes/routes.h"

namespace routes {

Result<> Server::HandleHealth(ResponseWriter& w, Request&) {
  w.Write("Up and running!");
  return {};
}

}  // namespace routes
