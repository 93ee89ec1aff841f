#pragma once

#include <functional>

#include "platform/error.h"
#include "views/render.h"

namespace views {

// The layout of every page: literal slot 1 (the document up to the navigation
// bar), Nagivation(), slot 2, the children (the page body; nothing when none
// were set), slot 3, the empty state's New capture link (slot 4) when the
// viewer sees operator controls, and slot 5 (the rest of the document).
// Literals from views/layouts/base.
Component Base();

// Writes the body of a page into `out`.
using PageBody = std::function<platform::Result<>(RenderContext& ctx, Buffer& out)>;

// A page: a component that, once it has taken the children like every
// component, sets `body` as the children of the context and renders Base,
// which writes the body after the navigation bar.
Component Page(PageBody body);

}  // namespace views
