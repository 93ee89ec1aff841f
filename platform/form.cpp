#include "platform/form.h"

#include "platform/text/ascii.h"
#include "platform/url_escape.h"

namespace platform {
namespace {

constexpr std::string_view kFormUrlEncoded = "application/x-www-form-urlencoded";

bool HasFormUrlEncodedBody(const http::Request& request) {
  if (request.body().size() > http::kMaxRequestBodyBytes) return false;
  const std::string_view content_type = request["Content-Type"];
  const std::string_view media_type =
      TrimSpacesAndTabs(content_type.substr(0, content_type.find(';')));
  return EqualsIgnoringCase(media_type, kFormUrlEncoded);
}

// Adds the "key=value" pairs of `encoded`, separated by '&', to `form`.
void AddPairs(std::string_view encoded, FormValues& form) {
  while (!encoded.empty()) {
    const size_t end = encoded.find('&');
    const std::string_view pair = encoded.substr(0, end);
    encoded.remove_prefix(end == std::string_view::npos ? encoded.size() : end + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;

    const size_t equals = pair.find('=');
    auto key = UnescapeQueryComponent(pair.substr(0, equals));
    auto value = UnescapeQueryComponent(equals == std::string_view::npos ? std::string_view()
                                                                         : pair.substr(equals + 1));
    if (key && value) form.Add(std::move(*key), std::move(*value));
  }
}

}  // namespace

std::string_view FormValues::Get(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? std::string_view() : std::string_view(it->second);
}

void FormValues::Add(std::string key, std::string value) {
  values_.try_emplace(std::move(key), std::move(value));
}

FormValues ParseForm(const http::Request& request) {
  FormValues form;
  // The body goes first, so that its values win over the query's.
  if (HasFormUrlEncodedBody(request)) AddPairs(request.body(), form);
  AddPairs(request.raw_query, form);
  return form;
}

}  // namespace platform
