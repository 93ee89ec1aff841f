#include "routes/entity_tag.h"

#include <fmt/format.h>

#include <array>
#include <functional>

#include "platform/text/ascii.h"

namespace routes {
namespace {

// The header fields that a 304 repeats from the answer it stands for.
constexpr std::array<std::string_view, 2> kRepeatedOn304 = {"Cache-Control", "Last-Answer"};

// Whether the comma-separated list `tags` names `tag`, a W/ prefix ignored.
bool ListsTag(std::string_view tags, std::string_view tag) {
  if (platform::TrimSpacesAndTabs(tags) == "*") return true;
  while (!tags.empty()) {
    const size_t comma = tags.find(',');
    std::string_view one = platform::TrimSpacesAndTabs(tags.substr(0, comma));
    if (one.starts_with("W/")) one.remove_prefix(2);
    if (one == tag) return true;
    if (comma == std::string_view::npos) break;
    tags.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::string EntityTagOf(std::string_view body) {
  // libstdc++'s hash of bytes is unseeded, so the same bytes give the same tag
  // in every process of a build; it reads eight bytes at a step, where a
  // byte-at-a-time digest costs a page tens of microseconds.
  return fmt::format("\"{:016x}\"", std::hash<std::string_view>{}(body));
}

platform::http::Response AnswerUnlessUnchanged(const platform::http::Request& r,
                                               platform::http::Response w) {
  const std::string tag = EntityTagOf(w.body());
  const auto wanted = r.find(boost::beast::http::field::if_none_match);
  if (wanted == r.end() || !ListsTag(wanted->value(), tag)) {
    w.set(boost::beast::http::field::etag, tag);
    return w;
  }
  platform::http::Response unchanged;
  unchanged.set(boost::beast::http::field::etag, tag);
  for (const std::string_view name : kRepeatedOn304) {
    if (const auto value = w.find(name); value != w.end()) unchanged.set(name, value->value());
  }
  unchanged.result(304);
  return unchanged;
}

}  // namespace routes
