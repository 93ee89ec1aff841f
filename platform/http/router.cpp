#include "platform/http/router.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/http/error_text.h"

namespace platform::http {
namespace {

bool IsKnownMethod(std::string_view method) {
  return std::ranges::find(Router::kMethods, method) != Router::kMethods.end();
}

// The texts between the slashes of `path`, which starts with "/": "/" has one
// empty segment, "/a/" has "a" and an empty one.
std::vector<std::string_view> SplitSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 1;
  while (true) {
    size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

struct PatternSegment {
  enum class Kind { kLiteral, kParameter, kCatchAll };
  Kind kind;
  std::string_view text;  // the literal, or the parameter's name
};

Result<std::vector<PatternSegment>> ParsePattern(std::string_view pattern) {
  auto invalid = [&](std::string_view why) {
    return Fail(Error::InvalidInput(fmt::format("invalid route pattern \"{}\": {}", pattern, why)));
  };
  if (!pattern.starts_with('/')) return invalid("it must start with \"/\"");
  std::vector<PatternSegment> parsed;
  std::vector<std::string_view> segments = SplitSegments(pattern);
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string_view segment = segments[i];
    if (segment == "*") {
      if (i + 1 != segments.size()) return invalid("\"*\" must be the last segment");
      parsed.push_back({PatternSegment::Kind::kCatchAll, segment});
    } else if (segment.size() >= 2 && segment.starts_with('{') && segment.ends_with('}')) {
      std::string_view name = segment.substr(1, segment.size() - 2);
      if (name.empty() || name.find_first_of("{}") != std::string_view::npos) {
        return invalid("a parameter needs a plain name");
      }
      auto same_name = [&](const PatternSegment& s) {
        return s.kind == PatternSegment::Kind::kParameter && s.text == name;
      };
      if (std::ranges::any_of(parsed, same_name)) return invalid("a parameter name repeats");
      parsed.push_back({PatternSegment::Kind::kParameter, name});
    } else if (segment.find_first_of("{}") != std::string_view::npos) {
      return invalid("braces must enclose a whole segment");
    } else {
      parsed.push_back({PatternSegment::Kind::kLiteral, segment});
    }
  }
  return parsed;
}

}  // namespace

// The route tree: one node per position of the registered patterns.
class Router::Table {
 public:
  struct Entry {
    Handler handler;
    size_t max_body_bytes;
    std::vector<std::string> parameter_names;  // in the order of the pattern
  };

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  Result<> Register(std::span<const std::string_view> methods, std::string_view pattern,
                    const Handler& handler, size_t max_body_bytes) {
    for (std::string_view method : methods) {
      if (!IsKnownMethod(method)) {
        return Fail(Error::InvalidInput(fmt::format("unknown method \"{}\"", method)));
      }
    }
    std::vector<PatternSegment> segments = TRY(ParsePattern(pattern));

    Node* node = &root_;
    std::vector<std::string> parameter_names;
    bool catch_all = false;
    for (const PatternSegment& segment : segments) {
      switch (segment.kind) {
        case PatternSegment::Kind::kLiteral: {
          auto& child = node->literals[std::string(segment.text)];
          if (!child) child = std::make_unique<Node>();
          node = child.get();
          break;
        }
        case PatternSegment::Kind::kParameter:
          if (!node->parameter) node->parameter = std::make_unique<Node>();
          node = node->parameter.get();
          parameter_names.emplace_back(segment.text);
          break;
        case PatternSegment::Kind::kCatchAll:
          catch_all = true;
          break;
      }
    }

    auto& routes = catch_all ? node->catch_all_routes : node->routes;
    for (std::string_view method : methods) {
      if (routes.contains(method)) {
        return Fail(Error::InvalidInput(
            fmt::format("route {} \"{}\" conflicts with an earlier one", method, pattern)));
      }
    }
    for (std::string_view method : methods) {
      routes.emplace(method, Entry{handler, max_body_bytes, parameter_names});
    }
    return {};
  }

  // The entry for `method` that matches `path`, with the texts of its
  // parameters in `values`; null when none matches.
  const Entry* Find(std::string_view method, std::string_view path,
                    std::vector<std::string_view>& values) const {
    values.clear();
    if (!path.starts_with('/')) return nullptr;
    return FindFrom(root_, SplitSegments(path), method, values);
  }

  // The answer to a method outside kMethods: 405, with the methods that have
  // a route for the path in Allow.
  const Handler& refuse_method() const { return refuse_method_; }
  // The answer when no route matches: 404.
  const Handler& not_found() const { return not_found_; }

 private:
  struct Node {
    std::map<std::string, std::unique_ptr<Node>, std::less<>> literals;
    std::unique_ptr<Node> parameter;
    // Routes whose pattern ends at this node, by method.
    std::map<std::string, Entry, std::less<>> routes;
    // Routes whose pattern ends in "/*" right after this node, by method.
    std::map<std::string, Entry, std::less<>> catch_all_routes;
  };

  // Tries the literal child, then the parameter, then the catch-all, each
  // only when the one before found nothing further down.
  static const Entry* FindFrom(const Node& node, std::span<const std::string_view> segments,
                               std::string_view method, std::vector<std::string_view>& values) {
    if (segments.empty()) return EntryFor(node.routes, method);
    std::string_view segment = segments.front();
    if (auto literal = node.literals.find(segment); literal != node.literals.end()) {
      if (const Entry* route = FindFrom(*literal->second, segments.subspan(1), method, values)) {
        return route;
      }
    }
    if (node.parameter && !segment.empty()) {
      values.push_back(segment);
      if (const Entry* route = FindFrom(*node.parameter, segments.subspan(1), method, values)) {
        return route;
      }
      values.pop_back();
    }
    return EntryFor(node.catch_all_routes, method);
  }

  // The entry of `routes` for `method`; for HEAD without one of its own, the
  // GET entry of the same pattern, whose response the server sends without
  // its body.
  static const Entry* EntryFor(const std::map<std::string, Entry, std::less<>>& routes,
                               std::string_view method) {
    auto route = routes.find(method);
    if (route == routes.end() && method == "HEAD") route = routes.find("GET");
    return route == routes.end() ? nullptr : &route->second;
  }

  void RefuseMethod(Response& w, const Request& req) const {
    std::vector<std::string_view> allowed;
    std::vector<std::string_view> values;
    for (std::string_view method : kMethods) {
      if (Find(method, req.MatchPath(), values)) allowed.push_back(method);
    }
    w.set("Allow", fmt::format("{}", fmt::join(allowed, ", ")));
    w.result(405);
  }

  Node root_;
  const Handler refuse_method_ =
      AnswerAtOnce([this](Response& w, Request& req) { RefuseMethod(w, req); });
  const Handler not_found_ = AnswerAtOnce([](Response& w, Request&) { WriteErrorText(w, 404); });
};

Router::Router() : table_(std::make_shared<Table>()) {}

Result<> Router::Handle(std::string_view method, std::string_view pattern, const Handler& handler,
                        size_t max_body_bytes) {
  return table_->Register({&method, 1}, pattern, handler, max_body_bytes);
}

Result<> Router::HandleAllMethods(std::string_view pattern, const Handler& handler,
                                  size_t max_body_bytes) {
  return table_->Register(kMethods, pattern, handler, max_body_bytes);
}

Route Router::Lookup(Request& req) const {
  if (!IsKnownMethod(req.method_string())) return {table_->refuse_method()};
  std::vector<std::string_view> values;
  const Table::Entry* route = table_->Find(req.method_string(), req.MatchPath(), values);
  if (!route) return {table_->not_found()};
  req.params.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    req.params[route->parameter_names[i]] = std::string(values[i]);
  }
  return {route->handler, route->max_body_bytes};
}

}  // namespace platform::http
