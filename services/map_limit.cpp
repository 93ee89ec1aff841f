#include "services/map_limit.h"

namespace services {

platform::Result<bool> EndsAtMapLimit(models::Persistence& p, int64_t captureID) {
  platform::Result<models::CaptureEnd> end = p.GetCaptureEnd(captureID);
  // A capture deleted during the scan records its poll as any other would.
  if (!end && end.error().IsNotFound()) return false;
  TRY(end);
  if (!end->EndAfterMaps || end->MapCount < *end->EndAfterMaps) return false;
  TRY(p.EndCapture(captureID, platform::TimePoint::Now()));
  return true;
}

}  // namespace services
