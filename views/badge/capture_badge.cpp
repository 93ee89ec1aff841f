#include "views/badge/capture_badge.h"

#include <fmt/format.h>

#include <utility>

#include "models/player_name.h"
#include "views/escape_html.h"
#include "views/literal_cache.h"

namespace views {
namespace {

// At most `bytes` bytes of `text`, cut before a whole UTF-8 character and
// ended with "…" when cut.
std::string Fitted(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "\u2026";
}

}  // namespace

Component CaptureBadge(BadgeFacts facts) {
  return Component([facts = std::move(facts)](RenderContext& ctx, Buffer& out,
                                              const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/badge/capture_badge"));
    const std::string name = Fitted(facts.CaptureName, 44);
    std::string map_line = facts.Map.empty() ? "No map yet" : "Map " + Fitted(facts.Map, 24);
    if (facts.Players) map_line += fmt::format(", {} players", *facts.Players);
    const std::string leader_line =
        facts.LeaderTotal
            ? fmt::format("Leader {} ({})", Fitted(models::PlayerKey(facts.Leader), 28),
                          *facts.LeaderTotal)
            : "No scores yet";
    const std::string_view state = facts.Live ? "live" : "ended";
    TRY(WriteLiteral(out, literals, 1));
    WriteText(out, fmt::format("{}: {}. {}. {}.", name, state, map_line, leader_line));
    TRY(WriteLiteral(out, literals, 2));
    WriteText(out, state);
    TRY(WriteLiteral(out, literals, 3));
    WriteText(out, facts.Live ? "LIVE" : "ENDED");
    TRY(WriteLiteral(out, literals, 4));
    WriteText(out, name);
    TRY(WriteLiteral(out, literals, 5));
    WriteText(out, map_line);
    TRY(WriteLiteral(out, literals, 6));
    WriteText(out, leader_line);
    return WriteLiteral(out, literals, 7);
  });
}

}  // namespace views
