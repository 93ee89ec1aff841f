#include "services/map_limit.h"

namespace services {

int64_t MapsTowardLimit(const models::Capture& capture, int64_t counted_maps) {
  if (capture.MapScores.empty()) return counted_maps;
  const models::MapScore& first = capture.MapScores.front();
  const bool was_running =
      capture.Start.NanosSince(first.StartTime) >= kFirstMapGraceSeconds * 1'000'000'000;
  return was_running && !first.Excluded ? counted_maps - 1 : counted_maps;
}

platform::Result<bool> EndsAtMapLimit(models::Persistence& p, int64_t captureID) {
  platform::Result<models::CaptureEnd> end = p.GetCaptureEnd(captureID);
  // A capture deleted during the scan records its poll as any other would.
  if (!end && end.error().IsNotFound()) return false;
  TRY(end);
  // Fewer maps than the limit never reach it, whichever of them count.
  if (!end->EndAfterMaps || end->MapCount < *end->EndAfterMaps) return false;
  platform::Result<models::Capture> capture = p.GetCapturesByID(captureID);
  if (!capture) {
    if (capture.error().IsNotFound()) return false;
    return platform::Fail(std::move(capture).error());
  }
  if (MapsTowardLimit(*capture, end->MapCount) < *end->EndAfterMaps) return false;
  TRY(p.EndCapture(captureID, platform::TimePoint::Now()));
  return true;
}

}  // namespace services
