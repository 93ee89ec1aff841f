/*
 * Builds the sign-in page as a closure that alternates literal slots with the two values when
 * rendered.
 */
#include "views/sign_in/sign_in_form.h"

#include "views/escape_html.h"
#include "views/layouts/base.h"
#include "views/literal_cache.h"

namespace views {

Component SignInForm(std::string return_path, std::string error) {
  // The closure owns both strings, because it runs after this function has returned.
  return Page([return_path = std::move(return_path), error = std::move(error)](
                  RenderContext& ctx, Buffer& out) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/sign_in/sign_in_form"));
    TRY(WriteLiteral(out, literals, 1));
    WriteText(out, return_path);
    TRY(WriteLiteral(out, literals, 2));
    // Without an error, slot 5 follows slot 2 directly.
    if (!error.empty()) {
      TRY(WriteLiteral(out, literals, 3));
      WriteText(out, error);
      TRY(WriteLiteral(out, literals, 4));
    }
    return WriteLiteral(out, literals, 5);
  });
}

}  // namespace views
