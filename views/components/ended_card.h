#pragma once

#include "models/capture_end.h"
#include "views/render.h"

namespace views {

// The card of one ended capture on the home page (literals from
// views/components/ended_card): slot 1, the page path "/captures/<ID>"
// through SanitizeUrl, slot 2, Name, slot 3, RelativeTimeText(Start), slot 4,
// the end as "ended " and RelativeTimeText(EndedAt) ("ended at an unknown
// time" without one), slot 5, the map count ("1 map", "3 maps"), slot 6, then
// slot 7 (Resume and Delete) only for a viewer who sees operator controls,
// and slot 8. Every value is escaped.
Component EndedCard(models::EndedCapture ended);

}  // namespace views
