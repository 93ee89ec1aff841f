#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::net {

// How the client reaches the receivers of notifications.
struct HttpClientSettings {
  // To set up the connection (name lookup, TCP and TLS), and for the whole
  // exchange: a receiver that hangs costs its caller this long at most.
  std::chrono::milliseconds connect_timeout{5'000};
  std::chrono::milliseconds total_timeout{15'000};
  // Of a reply's body, this much is kept; the rest is read and dropped.
  size_t max_reply_bytes = 4'096;
  // A PEM file of certificates trusted beside the system's store (a private
  // relay's, or a test's own CA); empty for the system's store alone.
  std::string extra_ca_file;
};

struct HttpReply {
  int status = 0;
  std::string body;  // at most max_reply_bytes of it
  // Retry-After, in seconds (a fraction rounded up) or as a date, counted from
  // now and at most a day; none without one or with one that does not read.
  std::optional<std::chrono::seconds> retry_after;
};

// Whether `url` may receive notifications: an absolute https URL, or http to
// a loopback address (127.0.0.0/8, ::1, localhost) for local bridges. Any
// other text fails with kInvalidInput and words that never repeat the URL.
Result<> CheckNotificationUrl(std::string_view url);

// Where `url` points, for the operator to recognise it without its secret:
// its host and the last four characters of the whole URL, "discord.com …a1b2".
// A text that is no URL gives "…" and its last four characters.
std::string UrlHint(std::string_view url);

// Posts `body` to `url` (checked by CheckNotificationUrl first) with the
// given Content-Type, without following redirects, checking https against the
// trusted certificates. Any answer, whatever its status, is a reply; a
// failure to get one fails with words (libcurl's, never the URL). `cancel`,
// when given, aborts the exchange once raised (failing with kUnavailable).
// Blocks the calling thread for up to settings.total_timeout.
Result<HttpReply> PostHttp(std::string_view url, std::string_view content_type,
                           std::string_view body, const HttpClientSettings& settings,
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace platform::net
