#pragma once

#include <vector>

#include "models/capture_end.h"
#include "views/render.h"

namespace views {

// The home page's list of ended captures (literals from
// views/components/ended_list): slot 1, one EndedCard per capture in list
// order, slot 2.
Component EndedList(std::vector<models::EndedCapture> ended);

}  // namespace views
