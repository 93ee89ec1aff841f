#pragma once

namespace views {

// The root under which the companion literal files of the components are
// looked up: views/layouts/base.cpp reads <root>/views/layouts/base_literals.txt.
//
// An installed program, whose executable lies in <prefix>/bin beside
// <prefix>/share/scorekeeper/views, uses <prefix>/share/scorekeeper, wherever
// that prefix is. Any other executable (one run from its build directory) uses
// the root fixed when it was built. Decided on the first call; never fails.
const char* LiteralsRoot();

}  // namespace views
