/*
 * Prints a notice, flushed so that buffering cannot delay it, and stacks a prefix stripper on a
 * file server.
 */
#include "public.h"

#include <cstdio>

#include "platform/http/file_server.h"
#include "platform/http/strip_prefix.h"

platform::http::Handler Public() {
  std::puts("building static files for development");
  std::fflush(stdout);
  return platform::http::StripPrefix("/assets/", platform::http::FileServer("assets"));
}
