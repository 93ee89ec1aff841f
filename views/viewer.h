#pragma once

#include <string>

namespace views {

// Who a page is rendered for, as far as its operator controls go: the New
// capture links, the Delete buttons and every other control that changes
// state. A component writes such a control only when SeesOperatorControls()
// holds; the server refuses the request behind it anyway, this only keeps
// visitors from seeing buttons they cannot use.
struct Viewer {
  enum class Role {
    kAnyone,    // sign-in is not configured: everyone operates, no sign-in link
    kVisitor,   // sign-in is configured and the request has no live session
    kOperator,  // sign-in is configured and the operator is signed in
  };

  Role role = Role::kAnyone;
  // The path of the page being rendered, to which a visitor's "Sign in"
  // link returns.
  std::string page_path;

  bool SeesOperatorControls() const { return role != Role::kVisitor; }
  bool SignInConfigured() const { return role != Role::kAnyone; }
};

}  // namespace views
