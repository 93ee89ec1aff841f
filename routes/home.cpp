#include "routes/routes.h"
#include "views/home/index.h"

namespace routes {

Result<> Server::HandleHome(ResponseWriter& w, Request& r) {
  std::vector<models::Capture> captures = TRY(cs->GetActiveCapures());
  std::vector<models::EndedCapture> ended = TRY(cs->GetEndedCaptures());
  return Render(w, r, views::Index(std::move(captures), std::move(ended)));
}

}  // namespace routes
