#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <memory>
#include <mutex>

#include "platform/text/ascii.h"
#include "platform/text/http_date.h"
#include "platform/text/parse_int.h"
#include "platform/text/white_space.h"
#include "platform/time_point.h"

namespace platform::net {
namespace {

void StartCurl() {
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One part of a URL that libcurl has parsed; empty when it has none.
std::string Part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return "";
  std::string copy(text);
  curl_free(text);
  return copy;
}

bool IsLoopbackHost(std::string host) {
  if (platform::EqualsIgnoringCase(host, "localhost")) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  boost::system::error_code error;
  const boost::asio::ip::address address = boost::asio::ip::make_address(host, error);
  return !error && address.is_loopback();
}

// The scheme and host of an absolute http or https URL; none otherwise.
struct SchemeAndHost {
  std::string scheme, host;
};
std::optional<SchemeAndHost> Parse(std::string_view text) {
  StartCurl();
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || text.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  // libcurl gives the scheme in lower case.
  SchemeAndHost parts{Part(url.get(), CURLUPART_SCHEME), Part(url.get(), CURLUPART_HOST)};
  if (parts.host.empty() || (parts.scheme != "http" && parts.scheme != "https")) {
    return std::nullopt;
  }
  return parts;
}

// What the reply gives, gathered while it is read.
struct Exchange {
  HttpReply reply;
  size_t max_body = 0;
  const std::atomic<bool>* cancel = nullptr;
};

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  const size_t room = exchange.max_body - std::min(exchange.max_body, exchange.reply.body.size());
  exchange.reply.body.append(data, std::min(room, bytes));
  return bytes;  // the rest is read and dropped, within the total time-out
}

std::optional<std::chrono::seconds> ReadRetryAfter(std::string_view value) {
  // Some receivers give a fraction ("1.5"): the wait is rounded up.
  const size_t point = value.find('.');
  const bool fraction =
      point != std::string_view::npos && ParseDecimalDigits(value.substr(point + 1)).has_value();
  if (std::optional<uint64_t> seconds =
          ParseDecimalDigits(fraction ? value.substr(0, point) : value)) {
    return std::chrono::seconds(std::min<uint64_t>(*seconds + (fraction ? 1 : 0), 86'400));
  }
  if (std::optional<TimePoint> at = ParseHttpDate(value)) {
    const int64_t nanos = at->NanosSince(TimePoint::Now());
    return std::chrono::seconds(std::clamp<int64_t>(nanos / 1'000'000'000, 0, 86'400));
  }
  return std::nullopt;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size() &&
      platform::EqualsIgnoringCase(line.substr(0, kName.size()), kName)) {
    exchange.reply.retry_after =
        ReadRetryAfter(platform::TrimWhiteSpace(line.substr(kName.size())));
  }
  return size * count;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& exchange = *static_cast<Exchange*>(user);
  return exchange.cancel != nullptr && exchange.cancel->load() ? 1 : 0;
}

}  // namespace

Result<> CheckNotificationUrl(std::string_view url) {
  const std::optional<SchemeAndHost> parts = Parse(url);
  if (!parts) return Fail(Error::InvalidInput("the URL is not an http or https URL"));
  if (parts->scheme == "http" && !IsLoopbackHost(parts->host)) {
    return Fail(Error::InvalidInput("the URL must start with https:// (http only to loopback)"));
  }
  return {};
}

std::string UrlHint(std::string_view url) {
  std::string hint;
  if (const std::optional<SchemeAndHost> parts = Parse(url)) hint = parts->host + " ";
  return hint + "…" + std::string(url.substr(url.size() - std::min<size_t>(4, url.size())));
}

Result<HttpReply> PostHttp(std::string_view url, std::string_view content_type,
                           std::string_view body, const HttpClientSettings& settings,
                           const std::atomic<bool>* cancel) {
  TRY(CheckNotificationUrl(url));
  StartCurl();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Fail(Error::Other("cannot start an HTTP client"));
  const std::string url_text(url);
  const std::string content_type_line = "Content-Type: " + std::string(content_type);
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, content_type_line.c_str()));
  // No "Expect: 100-continue": a small body goes at once.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  Exchange exchange{.max_body = settings.max_reply_bytes, .cancel = cancel};

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "scorekeeper");
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CheckCancel);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
  // The system's store stays trusted through its directory; the extra file
  // takes the place of the bundle only.
  if (!settings.extra_ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, settings.extra_ca_file.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_ABORTED_BY_CALLBACK) return Fail(Error::Unavailable("the send was stopped"));
  if (code != CURLE_OK) return Fail(Error::Other(curl_easy_strerror(code)));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  exchange.reply.status = static_cast<int>(status);
  return std::move(exchange.reply);
}

}  // namespace platform::net
