#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/http/internal/allowed_hosts.h"
#include "platform/http/request.h"

namespace platform::http {

// How long a client may take over each part of an exchange, and how much of
// the process its connections may hold. The defaults are the server's
// figures; tests make them small.

// A request's header block, request line included, must be complete this long
// after its first byte; a new connection must complete its first header block
// this long after it was accepted.
inline constexpr std::chrono::milliseconds kHeaderTimeout = std::chrono::seconds(10);
// A keep-alive connection may wait this long for its next request.
inline constexpr std::chrono::milliseconds kIdleTimeout = std::chrono::seconds(60);
// A request body may go this long without a byte arriving; and the whole body
// must be in within this time plus one second for each kMinBodyBytesPerSecond
// of it received, so that a body sent a byte at a time cannot hold its memory.
inline constexpr std::chrono::milliseconds kBodyStallTimeout = std::chrono::seconds(10);
inline constexpr size_t kMinBodyBytesPerSecond = 32 * 1024;
// A response may go this long without the client taking a byte of it.
inline constexpr std::chrono::milliseconds kSendStallTimeout = std::chrono::seconds(10);
// A connection closing after its response reads what the client still sends
// for at most this long before it closes for good.
inline constexpr std::chrono::milliseconds kCloseTimeout = std::chrono::seconds(5);
// Connections open at once whatever the file limit, so that their buffers
// (up to a 64 KiB header block each) stay within a fixed ceiling.
inline constexpr size_t kMaxConnections = 16384;
// Bytes that request bodies, across every connection, hold in memory at once;
// a body that finds no room is answered 503 with Retry-After. Of them, the
// last kBodyBytesKeptForSmallBodies are only for bodies of at most
// kMaxFormBodyBytes, so that forms find room however many large bodies are
// held.
inline constexpr size_t kMaxBodyBytesInMemory = 64 * 1024 * 1024;
inline constexpr size_t kBodyBytesKeptForSmallBodies = 4 * 1024 * 1024;
// Of those bytes, the most that the bodies of one client network (an IPv4
// /24, an IPv6 /64) hold together, so that no one address or network can
// fill them; more than the largest body the server reads by default.
inline constexpr size_t kMaxBodyBytesPerNetwork = 16 * 1024 * 1024;
// The longest chunk-size line (the size, its extensions and the line end) and
// the longest trailer block of a chunked body; what of them is still being
// read counts with the body in its memory.
inline constexpr size_t kMaxChunkFramingBytes = 4 * 1024;
// Bytes that responses not yet taken by their clients hold at once, across
// every connection; past them a request waits before its handler runs, up to
// kResponseMemoryWait, then is answered 503 with Retry-After. The handlers
// running at that moment may add their responses on top.
inline constexpr size_t kMaxResponseBytesInMemory = 64 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kResponseMemoryWait = std::chrono::seconds(10);
// How long a shutdown waits for the open connections to end (Shutdown).
inline constexpr std::chrono::milliseconds kShutdownGrace = std::chrono::seconds(10);

// The open connections the file limit leaves room for: half the soft limit of
// open files, at most kMaxConnections, and at least 1. The other half is kept
// for the scanner's polls (a quarter of the limit at most), the probes, the
// store's database files, the event loops and the files served.
size_t ConnectionCapForFileLimit();

struct ServerLimits {
  std::chrono::milliseconds header_timeout = kHeaderTimeout;
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
  std::chrono::milliseconds body_stall_timeout = kBodyStallTimeout;
  size_t min_body_bytes_per_second = kMinBodyBytesPerSecond;
  std::chrono::milliseconds send_stall_timeout = kSendStallTimeout;
  std::chrono::milliseconds close_timeout = kCloseTimeout;
  // Past this many open connections (at least 1) the server accepts no more
  // until one ends; none: ConnectionCapForFileLimit() when the server starts
  // listening.
  std::optional<size_t> max_connections;
  size_t max_body_bytes_in_memory = kMaxBodyBytesInMemory;
  size_t body_bytes_kept_for_small_bodies = kBodyBytesKeptForSmallBodies;
  size_t small_body_bytes = kMaxFormBodyBytes;
  size_t max_body_bytes_per_network = kMaxBodyBytesPerNetwork;
  size_t max_response_bytes_in_memory = kMaxResponseBytesInMemory;
  std::chrono::milliseconds response_memory_wait = kResponseMemoryWait;
  // When given, a request whose Host the list does not allow (for the
  // address it came in on) is answered 421 and the connection closes; none:
  // any Host is served.
  std::optional<AllowedHosts> allowed_hosts;
};

}  // namespace platform::http
