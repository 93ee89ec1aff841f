#pragma once

#include <cstdint>
#include <optional>

#include "models/capture.h"
#include "platform/time_point.h"

namespace models {

// How a capture ends: kept in the table "capture_ends", one row per capture
// that has an end time or a map limit; a capture without a row has neither.
struct CaptureEnd {
  bool Active = true;                   // the capture's own flag (captures.active)
  std::optional<TimePoint> EndedAt;     // when it was ended; none while it runs
  std::optional<int64_t> EndAfterMaps;  // it ends when the map after this many starts
  int64_t MapCount = 0;                 // how many map scores it holds (counted, not stored)

  friend bool operator==(const CaptureEnd&, const CaptureEnd&) = default;
};

// An ended capture (Active false) with its end, for the list of ended captures.
struct EndedCapture {
  Capture Record;
  CaptureEnd End;

  friend bool operator==(const EndedCapture&, const EndedCapture&) = default;
};

}  // namespace models
