#pragma once
// A router laid out like the program's: the same path forms and methods, with
// handlers that only echo what they were given, and static files under
// /assets/ from a small directory this makes.

#include <string>

#include "platform/http/router.h"

namespace fuzz {

// The routes of the program over stand-in handlers:
//   GET /health, GET and DELETE /captures/{captureID}, GET and POST
//   /new/capture (the POST reads the form and marks itself blocking), GET /,
//   and under every method /assets/* served from `files_root`, a directory
//   made by MakeStaticFiles.
platform::http::Router AppLikeRouter(const std::string& files_root);

// Makes a fresh directory of a few static files (a text file, a page, a
// sub-directory with an index) and returns its path; aborts when it cannot.
std::string MakeStaticFiles();

}  // namespace fuzz
