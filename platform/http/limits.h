#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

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
// A request body may go this long without a byte arriving.
inline constexpr std::chrono::milliseconds kBodyStallTimeout = std::chrono::seconds(10);
// A response may go this long without the client taking a byte of it.
inline constexpr std::chrono::milliseconds kSendStallTimeout = std::chrono::seconds(10);
// A connection closing after its response reads what the client still sends
// for at most this long before it closes for good.
inline constexpr std::chrono::milliseconds kCloseTimeout = std::chrono::seconds(5);
// Connections open at once whatever the file limit, so that their buffers
// (up to a 64 KiB header block each) stay within a fixed ceiling.
inline constexpr size_t kMaxConnections = 16384;
// Bytes that request bodies, across every connection, hold in memory at once.
inline constexpr size_t kMaxBodyBytesInMemory = 64 * 1024 * 1024;

// The open connections the file limit leaves room for: half the soft limit of
// open files, at most kMaxConnections, and at least 1. The other half is kept
// for the scanner's polls (a quarter of the limit at most), the probes, the
// store's database files, the event loops and the files served.
size_t ConnectionCapForFileLimit();

struct ServerLimits {
  std::chrono::milliseconds header_timeout = kHeaderTimeout;
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
  std::chrono::milliseconds body_stall_timeout = kBodyStallTimeout;
  std::chrono::milliseconds send_stall_timeout = kSendStallTimeout;
  std::chrono::milliseconds close_timeout = kCloseTimeout;
  // Past this many open connections (at least 1) the server accepts no more
  // until one ends; none: ConnectionCapForFileLimit() when the server starts
  // listening.
  std::optional<size_t> max_connections;
  size_t max_body_bytes_in_memory = kMaxBodyBytesInMemory;
};

}  // namespace platform::http
