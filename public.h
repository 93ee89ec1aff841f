#pragma once

#include "platform/http/response.h"

// Prints "building static files for development" and returns the handler of
// the static files: the directory "assets" of the working directory served
// under "/assets/"; every other path answers 404. (`public` is a keyword.)
platform::http::Handler Public();
