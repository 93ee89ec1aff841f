#include "views/capture/capture_form.h"

#include "views/components/input.h"
#include "views/layouts/base.h"
#include "views/literal_cache.h"

namespace views {
namespace {

using Errors = std::map<std::string, std::string>;

// The most of a submitted value the form shows back: the name's own limit,
// room for any host name, and more than any port needs. The cut falls before
// a character that would not fit, so the page stays small whatever was posted.
constexpr size_t kShownNameBytes = 50;
constexpr size_t kShownHostBytes = 255;
constexpr size_t kShownPortBytes = 16;
constexpr size_t kShownMapLimitBytes = 16;
// A message may quote a value (a probe's error names the host and port).
constexpr size_t kShownMessageBytes = 1024;

std::string Shown(std::string_view value, size_t max_bytes) {
  size_t end = std::min(value.size(), max_bytes);
  while (end > 0 && end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
    --end;
  }
  return std::string(value.substr(0, end));
}

std::string ErrorOf(const Errors& errors, const std::string& field) {
  auto it = errors.find(field);
  return it == errors.end() ? std::string() : Shown(it->second, kShownMessageBytes);
}

platform::Result<> WriteForm(RenderContext& ctx, Buffer& out, const CaptureFormValues& values,
                             const Errors& errors) {
  const LiteralFile& literals = *TRY(ctx.Literals("views/capture/capture_form"));
  TRY(WriteLiteral(out, literals, 1));
  TRY(Input({"name", Shown(values.Name, kShownNameBytes), ErrorOf(errors, "name"),
             "Name for the capture"})
          .Render(ctx, out));
  TRY(WriteLiteral(out, literals, 2));
  TRY(Input({"host", Shown(values.Host, kShownHostBytes), ErrorOf(errors, "host"),
             "Host-Address of the capture"})
          .Render(ctx, out));
  TRY(WriteLiteral(out, literals, 3));
  TRY(Input({"port", Shown(values.Port, kShownPortBytes), ErrorOf(errors, "port"),
             "Port for the capture"})
          .Render(ctx, out));
  TRY(WriteLiteral(out, literals, 4));
  TRY(Input({"end_after_maps", Shown(values.EndAfterMaps, kShownMapLimitBytes),
             ErrorOf(errors, "end_after_maps"), "Never"})
          .Render(ctx, out));
  return WriteLiteral(out, literals, 5);
}

}  // namespace

Component CaptureForm(CaptureFormValues values, Errors errors) {
  return Page([values = std::move(values), errors = std::move(errors)](
                  RenderContext& ctx, Buffer& out) { return WriteForm(ctx, out, values, errors); });
}

}  // namespace views
