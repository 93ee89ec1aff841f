#pragma once

#include "views/render.h"

namespace views {

// The navigation bar of views/components/navbar: slot 1 (the links to "/"),
// then for the context's viewer (views/viewer.h) the "New capture" link
// (slot 2) when it sees operator controls, a visitor's "Sign in" link
// (slots 3 and 4 around the page path, escaped as a query value) or the
// operator's "Sign out" button (slot 5), and slot 6. With sign-in off that is
// slots 1, 2 and 6: the bar all literal, as without sign-in.
Component Nagivation();

}  // namespace views
