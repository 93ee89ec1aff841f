#pragma once

#include <string>

#include "views/render.h"

namespace views {

// The sign-in page, inside Base (literals from views/sign_in/sign_in_form):
// slot 1, `return_path` (the value of the form's hidden field "next"), slot
// 2, and only when `error` is not empty: slot 3, `error`, slot 4; then slot
// 5. Values are escaped. The form posts one password field, "password", to
// "/sign-in".
Component SignInForm(std::string return_path, std::string error);

}  // namespace views
