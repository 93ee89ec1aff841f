#pragma once

#include "models/capture_end.h"
#include "views/render.h"

namespace views {

// The card of one ended capture on the home page (literals from
// views/components/ended_card): slot 1, the page path "/captures/<ID>"
// through SanitizeUrl, slot 2, Name, slot 3, RelativeTimeText(Start), slot 4,
// the end as "ended " and RelativeTimeText(EndedAt) ("ended at an unknown
// time" without one), slot 5, the map count ("1 map", "3 maps"), slot 6, then
// only for a viewer who sees operator controls, Resume and Delete: slot 7,
// Name (in Resume's label), slot 8, Name (in Delete's label), slot 9; and
// slot 10. Every value is escaped.
Component EndedCard(models::EndedCapture ended);

}  // namespace views
