#include "routes/utc_time_text.h"

#include "models/time_text.h"

namespace routes {

platform::Result<std::string> UtcTimeText(platform::TimePoint t) {
  // The stored form differs only in its separator and its zone.
  std::string text = TRY(models::TimeText(t));
  constexpr std::string_view kStoredZone = "+00:00";
  text[10] = 'T';
  text.replace(text.size() - kStoredZone.size(), kStoredZone.size(), "Z");
  return text;
}

}  // namespace routes
