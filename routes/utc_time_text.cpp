#include "routes/utc_time_text.h"

#include "models/time_text.h"

namespace routes {

platform::Result<std::string> UtcTimeText(platform::TimePoint t) { return models::UtcTimeText(t); }

}  // namespace routes
