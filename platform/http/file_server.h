#pragma once

#include <string>

#include "platform/http/response.h"

namespace platform::http {

// A handler that serves the files under `root_dir` by the request's decoded
// path, for every method. The path is taken as starting with "/" and is
// cleaned of "." and ".." segments, so no request reaches outside the root
// (symbolic links inside it are followed).
//   - A path ending in "/index.html" is redirected (301) to "./".
//   - A directory named without a final "/" is redirected to the name with
//     it, a regular file named with one to the name without it. Redirects
//     are relative to the request's URL and keep its query.
//   - A directory named with a final "/" is served as its "index.html" when
//     it has one, else as a page listing its entries.
//   - A regular file is served by ServeContent (internal/file_server_content.h):
//     Last-Modified, Content-Type, conditional and range requests.
//   - A missing file answers 404 "404 page not found", one that may not be
//     read (or that is neither a regular file nor a directory) 403
//     "403 Forbidden", and any other failure 500 "500 Internal Server Error".
Handler FileServer(std::string root_dir);

}  // namespace platform::http
