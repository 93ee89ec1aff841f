// Request targets as a client sends them: ParseRequestTarget, the round trip
// of the path through its escaped form, and the router's path forms.

#include "fuzz/app_router.h"
#include "fuzz/fuzz_check.h"
#include "platform/http/internal/request_target.h"
#include "platform/url_escape.h"
#include "tests/support/serve_now.h"
#include "tests/support/temp_dir.h"

namespace {

// The program's routes over a few static files, removed at exit.
struct Fixture {
  testing_support::TempDir files;
  platform::http::Router router = fuzz::AppLikeRouter(fuzz::WriteStaticFiles(files.path()));
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  auto [method, target] = fuzz::SplitAt(fuzz::AsText(data, size), ' ');

  auto parsed = platform::http::ParseRequestTarget(method, target);
  if (!parsed) return 0;
  std::string escaped = platform::EscapePath(parsed->path);
  FUZZ_CHECK(parsed->raw_path.empty() || parsed->raw_path != escaped);
  auto path = platform::UnescapePath(parsed->raw_path.empty() ? escaped : parsed->raw_path);
  FUZZ_CHECK(path.has_value() && *path == parsed->path);

  platform::http::Request request;
  request.method_string(method);
  request.target(target);
  request.path = parsed->path;
  request.raw_path = parsed->raw_path;
  request.raw_query = parsed->raw_query;
  const platform::http::Route route = fixture.router.Lookup(request);
  int status = testing_support::ServeNow(route.handler, request).result_int();
  FUZZ_CHECK(status >= 200 && status <= 599);
  return 0;
}
