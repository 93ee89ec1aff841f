#include "routes/routes.h"
#include "views/home/index.h"

namespace routes {

Result<> Server::HandleHome(ResponseWriter& w, Request& r) {
  std::vector<models::Capture> captures = TRY(cs->GetActiveCapures());
  return Render(w, r, views::Index(std::move(captures)));
}

}  // namespace routes
