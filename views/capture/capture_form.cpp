#include "views/capture/capture_form.h"

#include "views/components/input.h"
#include "views/layouts/base.h"
#include "views/literal_cache.h"

namespace views {
namespace {

using Errors = std::map<std::string, std::string>;

std::string ErrorOf(const Errors& errors, const std::string& field) {
  auto it = errors.find(field);
  return it == errors.end() ? std::string() : it->second;
}

platform::Result<> WriteForm(RenderContext& ctx, Buffer& out, const CaptureFormValues& values,
                             const Errors& errors) {
  const LiteralFile& literals = *TRY(ctx.Literals("views/capture/capture_form"));
  TRY(WriteLiteral(out, literals, 1));
  TRY(Input({"name", values.Name, ErrorOf(errors, "name"), "Name for the capture"})
          .Render(ctx, out));
  TRY(WriteLiteral(out, literals, 2));
  TRY(Input({"host", values.Host, ErrorOf(errors, "host"), "Host-Address of the capture"})
          .Render(ctx, out));
  TRY(WriteLiteral(out, literals, 3));
  TRY(Input({"port", values.Port, ErrorOf(errors, "port"), "Port for the capture"})
          .Render(ctx, out));
  TRY(WriteLiteral(out, literals, 4));
  TRY(Input({"end_after_maps", values.EndAfterMaps, ErrorOf(errors, "end_after_maps"), "Never"})
          .Render(ctx, out));
  return WriteLiteral(out, literals, 5);
}

}  // namespace

Component CaptureForm(CaptureFormValues values, Errors errors) {
  return Page([values = std::move(values), errors = std::move(errors)](
                  RenderContext& ctx, Buffer& out) { return WriteForm(ctx, out, values, errors); });
}

}  // namespace views
