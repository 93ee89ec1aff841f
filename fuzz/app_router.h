#pragma once
// A router laid out like the program's: the same path forms and methods, with
// handlers that only echo what they were given, and static files under
// /assets/ from a small directory this makes.

#include <filesystem>
#include <string>

#include "platform/http/router.h"

namespace fuzz {

// The routes of the program over stand-in handlers:
//   GET /health, GET and DELETE /captures/{captureID}, GET and POST
//   /new/capture (the POST reads the form and marks itself blocking), GET /,
//   and under every method /assets/* served from `files_root`, a directory
//   that WriteStaticFiles filled; every route reads at most a form's body.
platform::http::Router AppLikeRouter(const std::string& files_root);

// Writes a few static files (a style sheet, a text file, a sub-directory
// with an index page) into the directory `root` and returns its path.
std::string WriteStaticFiles(const std::filesystem::path& root);

}  // namespace fuzz
