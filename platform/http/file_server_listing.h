#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace platform::http {

// The names of the entries of `directory`, sorted by their bytes, with "/"
// after the name of each directory (a link to one counts as one). Fails with
// the file system's error when the directory cannot be read.
Result<std::vector<std::string>> ReadDirectoryNames(const std::string& directory);

// The HTML page that lists `names`, one link a line, in the given order:
// each href is the URL-escaped name (after "./" when it holds a colon, so it
// is not read as a scheme) and each link text the HTML-escaped name.
std::string DirectoryListingPage(const std::vector<std::string>& names);

}  // namespace platform::http
