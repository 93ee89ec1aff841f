#pragma once

#include <string_view>

#include "platform/error.h"
#include "views/render.h"

namespace views {

// Writes a player's name in the game's colours (literals from
// views/players/coloured_name): each caret and digit starts a run of that
// colour, and the codes themselves are not shown; the text is escaped.
// Fails only when the literal file cannot be read.
platform::Result<> WriteColouredName(RenderContext& ctx, Buffer& out, std::string_view name);

}  // namespace views
