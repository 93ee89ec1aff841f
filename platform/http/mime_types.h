#pragma once

#include <optional>
#include <string_view>

namespace platform::http {

// The media type of a file of the common web kinds, judged by the extension
// of `file_name` (".css" gives "text/css; charset=utf-8"), with no regard to
// case. None for a name without an extension or with one not in the table.
std::optional<std::string_view> ContentTypeByExtension(std::string_view file_name);

}  // namespace platform::http
