/*
 * Renders the notification page by alternating numbered literals with values worked out here.
 * NotificationsPage hands Page a callback that writes the test answer, then one WriteTarget row
 * for each target, then WriteForm. The slot numbers tie this code to the literal file: a row uses
 * 3 to 13 and the form 14 to 29, so a slot added in the middle shifts all the later numbers.
 * Submitted text and stored errors go through Shown, which limits their length.
 */
#include "views/notifications/notifications_page.h"

#include <algorithm>

#include "models/time_text.h"
#include "platform/net/http_client.h"
#include "views/components/input.h"
#include "views/escape_html.h"
#include "views/layouts/base.h"
#include "views/literal_cache.h"

namespace views {
namespace {

using Errors = std::map<std::string, std::string>;
constexpr std::string_view kSource = "views/notifications/notifications_page";

// The most of a submitted value the form shows back, cut before a character
// that would not fit: a webhook URL is a few hundred bytes at most.
constexpr size_t kShownBytes = 2048;

std::string Shown(std::string_view value) {
  size_t end = std::min(value.size(), kShownBytes);
  // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut landing on one moves back to
  // the lead byte. With a three-byte character at bytes 2047 to 2049, end goes from 2048 to 2047
  // and the whole character is dropped. A value that fits has end equal to its size, and
  // value[end] is then not read.
  while (end > 0 && end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
    --end;
  }
  return std::string(value.substr(0, end));
}

// A field without an entry gives an empty string, which WriteError takes as no error.
std::string ErrorOf(const Errors& errors, const std::string& field) {
  auto it = errors.find(field);
  return it == errors.end() ? std::string() : Shown(it->second);
}

// Names follow the order of kNotificationEventKinds, whatever the target; the text is empty when
// it wants none of them.
std::string EventList(const models::NotificationTarget& target) {
  std::string list;
  for (models::NotificationEventKind kind : models::kNotificationEventKinds) {
    if (!target.Wants(kind)) continue;
    if (!list.empty()) list += ", ";
    list += models::EventName(kind);
  }
  return list;
}

std::string CaptureList(const models::NotificationTarget& target) {
  if (target.CaptureIDs.empty()) return "all";
  std::string list;
  // The separator goes before every id but the first: 3 and 7 give "3, 7".
  for (int64_t id : target.CaptureIDs) list += (list.empty() ? "" : ", ") + std::to_string(id);
  return list;
}

std::string LastDelivery(const models::NotificationTarget& target) {
  if (!target.LastDelivery) return "none yet";
  // "unknown" stands for a delivery time that UtcTimeText cannot put into text, as distinct from
  // no delivery at all.
  return models::UtcTimeText(*target.LastDelivery).value_or("unknown");
}

platform::Result<> WriteTarget(Buffer& out, const LiteralFile& literals,
                               const models::NotificationTarget& target) {
  TRY(WriteLiteral(out, literals, 3));
  WriteText(out, models::FormatName(target.Format));
  TRY(WriteLiteral(out, literals, 4));
  // A webhook URL commonly lets whoever holds it post, so a row must keep to the hint.
  WriteText(out, platform::net::UrlHint(target.Url));
  TRY(WriteLiteral(out, literals, 5));
  WriteText(out, EventList(target));
  TRY(WriteLiteral(out, literals, 6));
  WriteText(out, CaptureList(target));
  TRY(WriteLiteral(out, literals, 7));
  WriteText(out, LastDelivery(target));
  TRY(WriteLiteral(out, literals, 8));
  WriteInteger(out, target.Waiting);
  TRY(WriteLiteral(out, literals, 9));
  WriteInteger(out, target.GivenUp);
  TRY(WriteLiteral(out, literals, 10));
  WriteText(out, target.LastError.empty() ? "none" : Shown(target.LastError));
  TRY(WriteLiteral(out, literals, 11));
  // The ID is written twice, after slots 11 and 12, because the row has two buttons that each need
  // it.
  WriteInteger(out, target.ID);
  TRY(WriteLiteral(out, literals, 12));
  WriteInteger(out, target.ID);
  return WriteLiteral(out, literals, 13);
}

// Slot `first` and its Error and closing slot, when `error` is set.
platform::Result<> WriteError(Buffer& out, const LiteralFile& literals, int first,
                              const std::string& error) {
  if (error.empty()) return {};
  TRY(WriteLiteral(out, literals, first));
  WriteText(out, error);
  return WriteLiteral(out, literals, first + 1);
}

platform::Result<> WriteForm(RenderContext& ctx, Buffer& out, const LiteralFile& literals,
                             const NotificationFormValues& values, const Errors& errors) {
  // Slots 14 to 16 each precede the place for one kind's " selected", so the order of this list
  // must match the options in the literal file. A submitted kind outside the list selects none.
  int slot = 14;
  for (std::string_view kind : {"discord", "slack", "webhook"}) {
    TRY(WriteLiteral(out, literals, slot++));
    if (values.Kind == kind) WriteText(out, " selected");
  }
  TRY(WriteLiteral(out, literals, 17));
  TRY(WriteError(out, literals, 18, ErrorOf(errors, "kind")));
  TRY(WriteLiteral(out, literals, 20));
  TRY(Input(
          {"url", Shown(values.Url), ErrorOf(errors, "url"), "https://discord.com/api/webhooks/…"})
          .Render(ctx, out));
  // Each event kind takes one slot from 21 on, and the numbering leaves 21 to 24 for them. A fifth
  // kind would use slot 25, which is written again after the loop, so the literals and the later
  // numbers must change together with the kinds.
  slot = 21;
  for (models::NotificationEventKind kind : models::kNotificationEventKinds) {
    TRY(WriteLiteral(out, literals, slot++));
    // Boxes are matched by event name, so a submitted name that belongs to no kind checks nothing.
    if (std::ranges::find(values.Events, models::EventName(kind)) != values.Events.end()) {
      WriteText(out, " checked");
    }
  }
  TRY(WriteLiteral(out, literals, 25));
  TRY(WriteError(out, literals, 26, ErrorOf(errors, "events")));
  TRY(WriteLiteral(out, literals, 28));
  TRY(Input({"captures", Shown(values.Captures), ErrorOf(errors, "captures"), "All captures"})
          .Render(ctx, out));
  return WriteLiteral(out, literals, 29);
}

}  // namespace

Component NotificationsPage(std::vector<models::NotificationTarget> targets,
                            NotificationFormValues values, Errors errors, std::string test_answer) {
  // The callback owns the moved arguments, so it does not depend on the caller's objects when it
  // runs.
  return Page([targets = std::move(targets), values = std::move(values), errors = std::move(errors),
               test_answer = std::move(test_answer)](RenderContext& ctx,
                                                     Buffer& out) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals(kSource));
    TRY(WriteLiteral(out, literals, 1));
    WriteText(out, Shown(test_answer));
    TRY(WriteLiteral(out, literals, 2));
    // Without targets no row slot is written, and slot 14 follows slot 2 directly.
    for (const models::NotificationTarget& target : targets)
      TRY(WriteTarget(out, literals, target));
    return WriteForm(ctx, out, literals, values, errors);
  });
}

}  // namespace views
