#pragma once

// White space as the status reply parser sees it: Unicode white space in text
// read as UTF-8. A byte that is not part of a valid UTF-8 sequence is never
// white space.

#include <string_view>
#include <vector>

namespace models {

// `text` without its leading and trailing white space.
std::string_view TrimWhiteSpace(std::string_view text);

// The runs of `text` between runs of white space; none for blank text.
std::vector<std::string_view> SplitFields(std::string_view text);

}  // namespace models
