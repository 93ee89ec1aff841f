#pragma once

#include "models/player_stats.h"
#include "views/render.h"

namespace views {

// A player's page (literals from views/players/player): his name in its
// latest colours, his totals, a bar chart of his score on each of his
// newest maps (inline SVG with a text description and a title per bar, for
// screen readers), the captures he played in with his total and rank in
// each, his maps by name, and the coloured forms of his name seen.
Component Player(models::PlayerProfile player);

}  // namespace views
