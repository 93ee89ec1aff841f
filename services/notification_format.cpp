/*
 * Turns a notification report into the JSON body for Discord, Slack or a plain webhook. The two
 * chat formats share Title and Table, which take the chat's own escaping as a function, while the
 * webhook writes the report's fields unescaped and uncut. ComposeFromStore joins this to delivery:
 * the function it returns reads the report of an outbox row and formats it for that row's target.
 */
#include "services/notification_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/time_text.h"

namespace services {
namespace {

using models::NotificationEventKind;
using nlohmann::json;

// Discord's title holds 256 characters; the capture's and map's names are
// cut to leave room for the words around them.
constexpr size_t kMaxTitleName = 100;

// RFC 3339, or null for a time out of range.
json TimeJson(platform::TimePoint t) {
  platform::Result<std::string> text = models::UtcTimeText(t);
  return text ? json(*text) : json(nullptr);
}

// Each byte of `special` in `text` preceded by `prefix`.
std::string Prefixed(std::string_view text, std::string_view special, std::string_view prefix) {
  std::string out;
  out.reserve(text.size());
  // Matches byte by byte, which suits UTF-8 as long as `special` is plain ASCII: no byte of a
  // multi-byte character is below 0x80.
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += prefix;
    out += c;
  }
  return out;
}

// A name as Discord's Markdown shows it literally.
std::string DiscordText(std::string_view text) {
  // Cut first and escaped afterwards, so the cut cannot part a backslash from its mark; "a*b"
  // becomes "a\*b".
  return Prefixed(FirstCharacters(text, kMaxTitleName), "\\*_~`|>[]()#-:<@", "\\");
}

// Slack's three control characters escaped, as Slack asks.
std::string SlackEntities(std::string_view text) {
  std::string out;
  // One pass over the input, so the ampersand of an entity just written is not escaped again:
  // "a<b" becomes "a&lt;b".
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A name as Slack shows it literally: escaped, with a zero-width space before
// each Markdown mark, so that no pair of them formats.
std::string SlackText(std::string_view text) {
  // Cutting comes first so that an entity such as "&amp;" is not cut in half. The entities contain
  // none of the four marks, so the outer pass leaves them whole.
  return Prefixed(SlackEntities(FirstCharacters(text, kMaxTitleName)), "*_~`", "\u200b");
}

// The words of the report, each name passed through `name`.
template <typename Name>
std::string Title(const NotificationReport& report, Name name) {
  // Only the inserted values go through `name`; the fixed words must therefore hold nothing that
  // the chat would read as markup.
  const std::string capture = name(report.CaptureName);
  switch (report.Event.Kind) {
    case NotificationEventKind::kMapEnd:
      return report.GameType.empty() ? fmt::format("{} ended on {}", name(report.Map), capture)
                                     : fmt::format("{} ({}) ended on {}", name(report.Map),
                                                   name(report.GameType), capture);
    case NotificationEventKind::kCaptureEnd:
      // Gives for example "Cup ended after 1 map: no winner" or "Cup ended after 3 maps: Ann
      // wins".
      return fmt::format("{} ended after {} map{}: {}", capture, report.Maps,
                         report.Maps == 1 ? "" : "s",
                         report.Winner ? name(*report.Winner) + " wins" : std::string("no winner"));
    case NotificationEventKind::kServerDown:
      // The reason is escaped and cut like a name.
      return fmt::format("The server of {} is down: {}", capture, name(report.Event.Reason));
    case NotificationEventKind::kServerUp:
      return fmt::format("The server of {} answers again", capture);
  }
  // Reached only by a kind outside the cases above.
  return capture;
}

// The table as the lines of a code block: rank, name and points, the top
// kMaxChatPlayers of it, the names cut and without backticks (which would end
// the block); `escape` makes a line safe for the chat's own markup.
template <typename Escape>
std::string Table(const NotificationReport& report, Escape escape) {
  // The empty string tells the callers to leave the block out altogether.
  if (report.Players.empty()) return "";
  const size_t shown = std::min(report.Players.size(), kMaxChatPlayers);
  std::string table;
  for (size_t i = 0; i < shown; ++i) {
    std::string name(FirstCharacters(report.Players[i].Name, kMaxChatNameLength));
    std::replace(name.begin(), name.end(), '`', '\'');
    // The name is padded to its full width before the line is escaped. An entity is shown as one
    // character, so escaping first would push the points column out of line.
    table += escape(fmt::format("{:>2}. {:<{}} {}\n", i + 1, name, kMaxChatNameLength,
                                report.Players[i].Points));
  }
  // With 25 players, 20 lines are followed by "and 5 more".
  if (report.Players.size() > shown) {
    table += fmt::format("and {} more\n", report.Players.size() - shown);
  }
  return "```\n" + table + "```";
}

std::string Verbatim(std::string text) { return text; }

std::string Dump(const json& document) {
  // Bytes that are not valid UTF-8 become U+FFFD; with the library's default handler, dump would
  // throw on them. The -1 gives compact output on one line.
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool IsAbsolute(std::string_view link) {
  // Without a public address the report's link is a bare path, which the chat messages leave out.
  return link.starts_with("https://") || link.starts_with("http://");
}

ComposedMessage Discord(const NotificationReport& report) {
  json embed = {
      {"title", Title(report, DiscordText)},
      {"description", Table(report, Verbatim)},
      {"timestamp", TimeJson(report.Event.At)},
      {"color", report.Event.Kind == NotificationEventKind::kServerDown ? 0xC0392B : 0x2E86C1}};
  if (IsAbsolute(report.Link)) embed["url"] = report.Link;
  // A report without players, as for server events, has an empty table, so the field is removed
  // rather than sent empty.
  if (embed["description"] == "") embed.erase("description");
  // json::array is spelled out so that "parse" and "embeds" are arrays whatever the library would
  // deduce from the braces.
  const json document = {{"allowed_mentions", {{"parse", json::array()}}},
                         {"embeds", json::array({std::move(embed)})}};
  return {"application/json", Dump(document)};
}

ComposedMessage Slack(const NotificationReport& report) {
  std::string text = "*" + Title(report, SlackText) + "*";
  // Inside a code block the formatting marks have no effect, so the table needs only the entities
  // and no zero-width spaces, unlike the title.
  if (const std::string table = Table(report, SlackEntities); !table.empty()) {
    text += "\n" + table;
  }
  // The outer angle brackets are Slack's link markup and stay unescaped; only the address between
  // them is escaped.
  if (IsAbsolute(report.Link)) text += "\n<" + SlackEntities(report.Link) + ">";
  return {"application/json", Dump(json{{"text", text}})};
}

ComposedMessage Webhook(const NotificationReport& report, platform::TimePoint sent_at) {
  const bool map_end = report.Event.Kind == NotificationEventKind::kMapEnd;
  json players = json::array();
  for (const NotificationReport::Line& line : report.Players) {
    // The key depends on the event: "score" for points on one map, "total" for points over the
    // capture.
    players.push_back({{"name", line.Name}, {map_end ? "score" : "total", line.Points}});
  }
  json map = nullptr;
  if (map_end) {
    map = {{"id", report.Event.MapScoreID},
           {"map", report.Map},
           {"gametype", report.GameType.empty() ? json(nullptr) : json(report.GameType)},
           {"start", TimeJson(report.MapStart)},
           {"end", TimeJson(report.MapEnd)}};
  }
  const bool capture_end = report.Event.Kind == NotificationEventKind::kCaptureEnd;
  // Every key is present for every event, with null where it does not apply: a server_down has
  // "players" as [], and "map", "maps" and "winner" as null.
  const json document = {
      {"event", models::EventName(report.Event.Kind)},
      {"sent_at", TimeJson(sent_at)},
      {"at", TimeJson(report.Event.At)},
      {"capture", {{"id", report.CaptureID}, {"name", report.CaptureName}, {"url", report.Link}}},
      {"map", std::move(map)},
      {"players", std::move(players)},
      {"maps", capture_end ? json(report.Maps) : json(nullptr)},
      {"winner", capture_end && report.Winner ? json(*report.Winner) : json(nullptr)},
      {"reason", report.Event.Reason.empty() ? json(nullptr) : json(report.Event.Reason)},
  };
  return {"application/json", Dump(document)};
}

}  // namespace

ComposedMessage TestNotification(models::NotificationFormat format, platform::TimePoint sent_at) {
  constexpr std::string_view kWords = "A test from scorekeeper: notifications reach this channel.";
  json document;
  switch (format) {
    case models::NotificationFormat::kDiscord:
      document = {{"allowed_mentions", {{"parse", json::array()}}}, {"content", kWords}};
      break;
    case models::NotificationFormat::kSlack:
      document = {{"text", kWords}};
      break;
    case models::NotificationFormat::kWebhook:
      document = {{"event", "test"}, {"sent_at", TimeJson(sent_at)}};
      break;
  }
  return {"application/json", Dump(document)};
}

NotificationComposer ComposeFromStore(std::shared_ptr<models::Persistence> store,
                                      std::string public_url) {
  // The closure owns the store pointer and the URL, so it outlives the caller's variables.
  // Delivery's sender threads can run it at the same time, so *store has to bear concurrent calls.
  return [store = std::move(store), public_url = std::move(public_url)](
             const models::OutboxEntry& entry) -> platform::Result<ComposedMessage> {
    // A failed read is returned as it is; its kNotFound is what makes delivery give the row up.
    const NotificationReport report = TRY(ReadNotificationReport(*store, entry.Event, public_url));
    return FormatNotification(entry.Format, report, platform::TimePoint::Now());
  };
}

std::string_view FirstCharacters(std::string_view text, size_t count) {
  // Counts where characters start and stops at the start of the one after the last wanted, so none
  // is split: two characters of "héllo" are the three bytes of "hé". The result is a view into
  // `text`, which must outlive it.
  size_t end = 0;
  for (size_t seen = 0; end < text.size(); ++end) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, end);
}

ComposedMessage FormatNotification(models::NotificationFormat format,
                                   const NotificationReport& report, platform::TimePoint sent_at) {
  switch (format) {
    case models::NotificationFormat::kDiscord:
      return Discord(report);
    case models::NotificationFormat::kSlack:
      return Slack(report);
    case models::NotificationFormat::kWebhook:
      return Webhook(report, sent_at);
  }
  // A value outside the enum is sent as a webhook document.
  return Webhook(report, sent_at);
}

}  // namespace services
