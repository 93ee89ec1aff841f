#pragma once

#include "views/render.h"

namespace views {

// The navigation bar, all literal markup: slot 1 of views/components/navbar,
// with the links to "/" and "/new/capture".
Component Nagivation();

}  // namespace views
