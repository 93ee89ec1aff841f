#include "platform/http/router.h"

#include <gtest/gtest.h>

#include <ranges>
#include <vector>

#include "tests/support/serve_now.h"

namespace platform::http {
namespace {

struct RouteEntry {
  std::string_view method;  // "*" registers the pattern under every method
  std::string_view pattern;
  std::string_view label;
};

// Each handler answers with its label and the parameters it received, as in
// "capture captureID=7".
Router BuildRouter(const std::vector<RouteEntry>& routes) {
  Router router;
  for (const RouteEntry& route : routes) {
    Handler handler = AnswerAtOnce([label = std::string(route.label)](Response& w, Request& req) {
      std::string text = label;
      for (const auto& [name, value] : req.params) text += " " + name + "=" + value;
      w.body().append(text);
    });
    auto registered = route.method == "*" ? router.HandleAllMethods(route.pattern, handler)
                                          : router.Handle(route.method, route.pattern, handler);
    EXPECT_TRUE(registered.has_value()) << route.pattern << ": " << registered.error().message();
  }
  return router;
}

Response Serve(const Router& router, std::string_view method, std::string_view path,
               std::string_view raw_path = "") {
  Request req;
  req.method_string(method);
  req.path = path;
  req.raw_path = raw_path;
  return testing_support::ServeNow(router.Lookup(req).handler, req);
}

TEST(RouterTest, PrefersLiteralThenParameterThenCatchAllInAnyOrder) {
  struct Case {
    std::vector<RouteEntry> routes;
    std::string_view path;
    std::string_view want;
  };
  const std::vector<RouteEntry> captures = {
      {"GET", "/captures/new", "literal"},
      {"GET", "/captures/{captureID}", "capture"},
      {"GET", "/*", "all"},
  };
  const std::vector<RouteEntry> home = {{"GET", "/", "home"}, {"GET", "/*", "all"}};
  const std::vector<RouteEntry> deeper = {
      {"GET", "/a/b/c", "abc"},
      {"GET", "/a/{x}/d", "xd"},
      {"GET", "/a/*", "a-all"},
  };
  const std::vector<RouteEntry> literal_with_catch_all = {
      {"GET", "/a/b/*", "ab-all"},
      {"GET", "/a/{x}/c", "xc"},
  };
  const Case cases[] = {
      {captures, "/captures/new", "literal"},
      {captures, "/captures/7", "capture captureID=7"},
      {captures, "/captures/a b:c", "capture captureID=a b:c"},
      {captures, "/captures/", "all"},
      {captures, "/captures/7/", "all"},
      {captures, "/captures/7/x", "all"},
      {captures, "/captures", "all"},
      {captures, "/", "all"},
      {home, "/", "home"},
      {home, "/x", "all"},
      {home, "//", "all"},
      // A literal that fails further down gives way to the parameter, and
      // both give way to a catch-all of a shorter pattern.
      {deeper, "/a/b/c", "abc"},
      {deeper, "/a/b/d", "xd x=b"},
      {deeper, "/a/b/e", "a-all"},
      {deeper, "/a/", "a-all"},
      {deeper, "/a", "404 page not found\n"},
      // The literal is preferred at its position even when only a catch-all
      // follows it and the parameter's route would match exactly.
      {literal_with_catch_all, "/a/b/c", "ab-all"},
      {literal_with_catch_all, "/a/z/c", "xc x=z"},
      {literal_with_catch_all, "/a/b", "404 page not found\n"},
  };
  for (const auto& c : cases) {
    std::vector<RouteEntry> reversed(c.routes.rbegin(), c.routes.rend());
    for (const auto& routes : {c.routes, reversed}) {
      Response w = Serve(BuildRouter(routes), "GET", c.path);
      EXPECT_EQ(w.body(), c.want) << c.path << " with " << routes.front().pattern << " first";
    }
  }
}

TEST(RouterTest, MatchesAmongTheRoutesOfTheRequestMethod) {
  Router router = BuildRouter({
      {"*", "/*", "static"},
      {"GET", "/health", "health"},
      {"DELETE", "/captures/{captureID}", "delete"},
  });
  struct Case {
    std::string_view method;
    std::string_view path;
    std::string_view want;
  };
  const Case cases[] = {
      {"GET", "/health", "health"},     {"POST", "/health", "static"},
      {"HEAD", "/health", "health"},    {"DELETE", "/captures/3", "delete captureID=3"},
      {"GET", "/captures/3", "static"}, {"CONNECT", "/x", "static"},
      {"TRACE", "/x", "static"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Serve(router, c.method, c.path).body(), c.want) << c.method << " " << c.path;
  }
}

TEST(RouterTest, HeadIsServedByTheGetRouteOfTheSamePatternUnlessItHasItsOwn) {
  Router router = BuildRouter({
      {"*", "/*", "static"},
      {"GET", "/health", "health"},
      {"GET", "/captures/{captureID}", "capture"},
      {"GET", "/own", "get own"},
      {"HEAD", "/own", "head own"},
      {"POST", "/post-only", "post"},
  });
  struct Case {
    std::string_view path;
    std::string_view want;
  };
  const Case cases[] = {
      {"/health", "health"},   {"/captures/7", "capture captureID=7"},
      {"/own", "head own"},    {"/post-only", "static"},
      {"/assets/x", "static"}, {"/captures/7/x", "static"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Serve(router, "HEAD", c.path).body(), c.want) << c.path;
  }
}

TEST(RouterTest, AnswersUnknownMethodsWith405AndAnEmptyBody) {
  Router router = BuildRouter({{"*", "/*", "static"}, {"GET", "/health", "health"}});
  for (std::string_view method : {"BREW", "get", "PROPFIND", ""}) {
    Response w = Serve(router, method, "/health");
    EXPECT_EQ(w.result_int(), 405) << method;
    EXPECT_EQ(w.body(), "") << method;
    EXPECT_EQ(w["Allow"], "CONNECT, DELETE, GET, HEAD, OPTIONS, PATCH, POST, PUT, TRACE");
  }
  EXPECT_EQ(Serve(BuildRouter({{"GET", "/a", "a"}}), "BREW", "/b")["Allow"], "");
}

TEST(RouterTest, AnswersNoMatchWith404Text) {
  Router router = BuildRouter({{"GET", "/health", "health"}});
  Response w = Serve(router, "POST", "/health");
  EXPECT_EQ(w.result_int(), 404);
  EXPECT_EQ(w.body(), "404 page not found\n");
  EXPECT_EQ(w["Content-Type"], "text/plain; charset=utf-8");
  EXPECT_EQ(w["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(Serve(router, "GET", "health").result_int(), 404);
}

TEST(RouterTest, MatchesTheEscapedFormWhenTheServerKeptIt) {
  Router router = BuildRouter({
      {"*", "/*", "static"},
      {"GET", "/health", "health"},
      {"GET", "/captures/{captureID}", "capture"},
  });
  struct Case {
    std::string_view path;
    std::string_view raw_path;
    std::string_view want;
  };
  const Case cases[] = {
      {"/captures/7", "", "capture captureID=7"},
      {"/captures/7", "/captures/%37", "capture captureID=%37"},
      // An escaped slash stays inside the one segment.
      {"/captures/a/b", "/captures/a%2Fb", "capture captureID=a%2Fb"},
      {"/captures/a b", "", "capture captureID=a b"},
      {"/health", "/%68ealth", "static"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Serve(router, "GET", c.path, c.raw_path).body(), c.want) << c.raw_path;
  }
}

TEST(RouterTest, RejectsMalformedAndConflictingRoutes) {
  Handler noop = AnswerAtOnce([](Response&, Request&) {});
  struct Case {
    std::string_view method;
    std::string_view pattern;
  };
  const Case cases[] = {
      {"GET", ""},         {"GET", "health"}, {"GET", "/a/*/b"},     {"GET", "/{}"},
      {"GET", "/{a}/{a}"}, {"GET", "/a{b}"},  {"GET", "/{a{b}}"},    {"BREW", "/a"},
      {"get", "/a"},       {"GET", "/taken"}, {"GET", "/c/{other}"}, {"GET", "/*"},
  };
  for (const auto& c : cases) {
    Router router;
    ASSERT_TRUE(router.Handle("GET", "/taken", noop).has_value());
    ASSERT_TRUE(router.Handle("GET", "/c/{captureID}", noop).has_value());
    ASSERT_TRUE(router.Handle("GET", "/*", noop).has_value());
    auto registered = router.Handle(c.method, c.pattern, noop);
    ASSERT_FALSE(registered.has_value()) << c.method << " " << c.pattern;
    EXPECT_TRUE(registered.error().IsInvalidInput());
  }
}

TEST(RouterTest, RegistersNoMethodWhenOneConflicts) {
  Router router = BuildRouter({{"GET", "/*", "get-all"}});
  Handler other = AnswerAtOnce([](Response& w, Request&) { w.body().append("other"); });
  EXPECT_FALSE(router.HandleAllMethods("/*", other).has_value());
  EXPECT_EQ(Serve(router, "POST", "/x").result_int(), 404);
  EXPECT_EQ(Serve(router, "GET", "/x").body(), "get-all");
}

TEST(RouterTest, LookupGivesTheBodyLimitOfTheMatchingRoute) {
  Handler noop = AnswerAtOnce([](Response&, Request&) {});
  Router router;
  ASSERT_TRUE(router.Handle("POST", "/captures/{captureID}", noop, kMaxFormBodyBytes).has_value());
  ASSERT_TRUE(router.Handle("GET", "/captures/{captureID}", noop).has_value());
  ASSERT_TRUE(router.HandleAllMethods("/*", noop, 0).has_value());
  struct Case {
    std::string_view method;
    std::string_view path;
    size_t want;
  };
  const Case cases[] = {
      {"POST", "/captures/7", kMaxFormBodyBytes},
      {"GET", "/captures/7", kMaxRequestBodyBytes},
      {"POST", "/captures/", 0},                      // the catch-all serves it
      {"BREW", "/captures/7", kMaxRequestBodyBytes},  // answered 405 by the router itself
  };
  for (const auto& c : cases) {
    Request request;
    request.method_string(c.method);
    request.path = c.path;
    EXPECT_EQ(router.Lookup(request).max_body_bytes, c.want) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace platform::http
