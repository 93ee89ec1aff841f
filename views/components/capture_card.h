#pragma once

#include "models/capture.h"
#include "views/render.h"

namespace views {

// The card of one capture on the home page (literals from
// views/components/capture_card): slot 1, the page path "/captures/<ID>"
// through SanitizeUrl, slot 2, Name, slot 3, RelativeTimeText(Start) read from
// the clock when the card renders, slot 4; then, when the viewer sees
// operator controls (views/viewer.h), the card's controls: slot 5, Name (in
// the End button's label), slot 6, Name (in the Delete button's label), slot
// 7, the same path (the target of the delete request), slot 8; and slot 9.
// Every value is escaped.
Component CaptureCard(models::Capture capture);

}  // namespace views
