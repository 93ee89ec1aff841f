#pragma once

#include <string_view>

namespace platform {

// Whether `target` is safe to redirect to as a path of this site: it starts
// with one "/", and holds no backslash, no white space and no control byte.
// So "//host/x", "/\host", "/\t/host" (browsers read a backslash as a slash
// and drop tabs and line ends), "https://host" and "javascript:..." are
// not; "/captures/7?x=1" is.
bool IsLocalPath(std::string_view target);

}  // namespace platform
