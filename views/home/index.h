#pragma once

#include <vector>

#include "models/capture.h"
#include "models/capture_end.h"
#include "views/render.h"

namespace views {

// The home page: inside Base, when there are captures, literal slot 1 of
// views/home/index (their heading) and one CaptureCard per capture in list
// order; then, only when there are ended captures, their EndedList. With
// neither, the body is empty and the literal file is not read.
Component Index(std::vector<models::Capture> captures,
                std::vector<models::EndedCapture> ended = {});

}  // namespace views
