#pragma once

#include <vector>

#include "models/capture.h"
#include "models/capture_end.h"
#include "views/render.h"

namespace views {

// The home page: inside Base, one CaptureCard per capture in list order, with
// no markup of its own between, before or after the cards (so the file
// views/home/index_literals.txt is never read); then, only when there are
// ended captures, their EndedList.
Component Index(std::vector<models::Capture> captures,
                std::vector<models::EndedCapture> ended = {});

}  // namespace views
