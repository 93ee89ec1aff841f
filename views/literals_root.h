#pragma once

namespace views {

// The build root under which the companion literal files of the components
// are looked up: views/layouts/base.cpp reads
// <root>/views/layouts/base_literals.txt. Fixed when the program is built.
const char* LiteralsRoot();

}  // namespace views
