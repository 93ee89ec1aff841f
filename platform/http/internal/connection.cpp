#include "platform/http/internal/connection.h"

#include <algorithm>
#include <array>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/blocking_pool.h"
#include "platform/http/client_address.h"
#include "platform/http/error_text.h"
#include "platform/http/internal/compression.h"
#include "platform/http/internal/limit_reports.h"
#include "platform/http/internal/request_framing.h"
#include "platform/http/internal/request_target.h"
#include "platform/http/internal/response_framing.h"
#include "platform/net/client_network.h"
#include "platform/text/ascii.h"

namespace platform::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Parser = bhttp::request_parser<bhttp::string_body>;
using Stream = beast::tcp_stream;

// How much a closing connection reads and discards of what the client still
// sends (the rest of a skipped body, pipelined requests), so that the close
// does not reset the connection before the client has read the response.
constexpr size_t kMaxLingerBytes = 1024 * 1024;

auto Awaitable(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// What becomes of the connection after one exchange.
enum class Next {
  kRequest,  // read the next request
  kClose,    // close politely: the client may still be sending
  kDrop,     // the client is gone or the socket failed
};

// Writes all of `buffers`, giving up when the client takes no byte for
// `stall`; false when the connection failed or timed out.
template <typename Buffers>
asio::awaitable<bool> WriteAll(Stream& stream, const Buffers& buffers,
                               std::chrono::milliseconds stall) {
  beast::buffers_suffix<Buffers> rest(buffers);
  error_code ec;
  while (beast::buffer_bytes(rest) > 0) {
    stream.expires_after(stall);
    rest.consume(co_await stream.async_write_some(rest, Awaitable(ec)));
    if (ec) co_return false;
  }
  co_return true;
}

// The bytes `response` holds for the wire: its body, and its header fields
// with the line ends and separators they are sent with.
size_t WireBytes(const Response& response) {
  constexpr size_t kStatusLineBytes = 64;
  size_t bytes = kStatusLineBytes + response.body().size();
  for (const auto& field : response) bytes += field.name_string().size() + field.value().size() + 4;
  return bytes;
}

// Sends `response` once CompleteResponse has made it ready for the wire; its
// bytes count in `held_in`, when given, until they are sent. A write that
// the client takes no byte of for the send stall time-out ends the
// connection.
asio::awaitable<Next> Send(Stream& stream, Response& response, const ResponseFraming& framing,
                           const ServerLimits& limits, ResponseMemory* held_in = nullptr) {
  const bool keep_alive = CompleteResponse(response, framing);
  std::optional<ResponseMemory::Hold> hold;
  if (held_in) hold.emplace(*held_in, WireBytes(response));
  bhttp::serializer<false, bhttp::string_body> serializer(response);
  while (!serializer.is_done()) {
    error_code ec;
    stream.expires_after(limits.send_stall_timeout);
    co_await bhttp::async_write_some(stream, serializer, Awaitable(ec));
    if (ec) co_return Next::kDrop;
  }
  co_return keep_alive ? Next::kRequest : Next::kClose;
}

// How long a client refused for want of memory should wait before it asks again.
constexpr std::string_view kRetryAfterSeconds = "5";

// Answers a request the server refuses, then closes. A 503 (the server is
// short of memory for now) says when to come back.
asio::awaitable<Next> Refuse(Stream& stream, const ServerLimits& limits, int status,
                             bool head_request = false) {
  Response response;
  WriteErrorText(response, status);
  if (status == 503) response.set("Retry-After", kRetryAfterSeconds);
  co_return co_await Send(stream, response, {.head_request = head_request, .keep_alive = false},
                          limits);
}

// The address of this machine that the client connected to.
asio::ip::address LocalAddress(Stream& stream) {
  error_code ec;
  return stream.socket().local_endpoint(ec).address();
}

// Whether a read failed because of what the client sent, rather than the
// connection or the client going away.
bool IsMalformedRequest(const error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
}

enum class Body {
  kRead,              // in the parser's message
  kTooLarge,          // over the route's limit, not read further
  kNoRoom,            // no room in the memory that bodies share
  kOverNetworkShare,  // the client's network holds its share of that memory
  kFramingTooLong,    // chunk framing over kMaxChunkFramingBytes
  kMalformed,         // e.g. a broken chunk
  kGone,              // the connection failed or the client was too slow
};

// Why a body whose share of the memory could not grow is refused.
Body Refusal(BodyMemory::Growth growth) {
  return growth == BodyMemory::Growth::kNoRoom ? Body::kNoRoom : Body::kOverNetworkShare;
}

// Bytes read from the socket at once while a body arrives.
constexpr size_t kBodyReadBytes = 16 * 1024;

// The bytes of the fields of `message`, as they came less the spaces.
size_t FieldBytes(const Parser::value_type& message) {
  size_t bytes = 0;
  for (const auto& field : message) bytes += field.name_string().size() + field.value().size() + 3;
  return bytes;
}

// When the next byte of a body that started at `start` and has brought
// `received` bytes so far must be in: within the stall time-out, and by
// the body's overall allowance.
std::chrono::steady_clock::time_point BodyDeadline(std::chrono::steady_clock::time_point start,
                                                   size_t received, const ServerLimits& limits) {
  using std::chrono::steady_clock;
  auto earned = std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(
      static_cast<double>(received) / static_cast<double>(limits.min_body_bytes_per_second)));
  return std::min(steady_clock::now() + limits.body_stall_timeout,
                  start + limits.body_stall_timeout + earned);
}

// Reads the body into `parser`, whose header has moved into the request
// (the fields it gathers now are trailer fields), unless it is over `max_bytes` or the memory
// it takes (what the body holds, and the framing in `buffer` not yet parsed)
// is not free in `share`, answering "Expect: 100-continue" first (and only
// then, and only when `expects_continue`). Chunk framing is parsed as it comes, so `buffer` holds
// no more of it than kMaxChunkFramingBytes; nor may a chunk's extensions or the trailer block,
// however they arrive, be longer. A body that brings no byte for the stall time-out, or falls
// behind the minimum rate, ends the connection.
asio::awaitable<Body> ReadBody(Stream& stream, beast::flat_buffer& buffer, Parser& parser,
                               bool expects_continue, size_t max_bytes, const ServerLimits& limits,
                               BodyMemory::Share& share) {
  if (parser.is_done()) co_return Body::kRead;
  auto length = parser.content_length();
  if (length && *length > max_bytes) co_return Body::kTooLarge;
  if (length) {
    if (auto growth = share.GrowTo(*length); growth != BodyMemory::Growth::kGrown) {
      co_return Refusal(growth);
    }
  }
  if (expects_continue) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!co_await WriteAll(stream, asio::buffer(kContinue), limits.send_stall_timeout)) {
      co_return Body::kGone;
    }
  }
  parser.body_limit(max_bytes);
  parser.eager(true);
  bool extensions_too_long = false;
  auto check_extensions = [&extensions_too_long](uint64_t, std::string_view extensions,
                                                 error_code& ec) {
    if (extensions.size() <= kMaxChunkFramingBytes) return;
    extensions_too_long = true;
    ec = bhttp::error::bad_chunk_extension;
  };
  parser.on_chunk_header(check_extensions);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    error_code ec;
    if (buffer.size() != 0) {
      // A chunked body grows by doubling; a doubling that would pass the
      // route's limit takes the limit instead, and its memory first.
      std::string& body = parser.get().body();
      if (parser.chunked() && body.size() + buffer.size() > body.capacity() &&
          body.capacity() < max_bytes && 2 * body.capacity() > max_bytes) {
        auto growth = share.GrowTo(max_bytes);
        if (growth != BodyMemory::Growth::kGrown) co_return Refusal(growth);
        // Reserved afresh: a string that grows in place would double.
        std::string grown;
        grown.reserve(max_bytes);
        body.swap(grown.append(body));
      }
      buffer.consume(parser.put(buffer.data(), ec));
      if (extensions_too_long) co_return Body::kFramingTooLong;
      if (ec == bhttp::error::body_limit) co_return Body::kTooLarge;
      if (ec && ec != bhttp::error::need_more) co_return Body::kMalformed;
      // Once the body is done, what is left is the next request's.
      const size_t framing = parser.is_done() ? 0 : buffer.size();
      auto growth = share.GrowTo(parser.get().body().capacity() + framing);
      if (growth != BodyMemory::Growth::kGrown) co_return Refusal(growth);
      if (parser.is_done()) {
        const bool trailer_too_long = FieldBytes(parser.get()) > kMaxChunkFramingBytes;
        co_return trailer_too_long ? Body::kFramingTooLong : Body::kRead;
      }
      if (framing >= kMaxChunkFramingBytes) co_return Body::kFramingTooLong;
    }
    stream.expires_at(BodyDeadline(start, parser.get().body().size(), limits));
    const size_t room = kMaxChunkFramingBytes - buffer.size() + kBodyReadBytes;
    buffer.commit(co_await stream.async_read_some(buffer.prepare(room), Awaitable(ec)));
    if (ec) co_return Body::kGone;
  }
}

// Waits until `shared.responses` has room for more responses; false when it
// has none after `limits.response_memory_wait`, or once the server is
// shutting down. Room comes from other connections, on other threads, so it
// is looked for at growing intervals.
asio::awaitable<bool> AwaitResponseRoom(ServerShared& shared, const ServerLimits& limits) {
  constexpr std::chrono::milliseconds kFirstLook(2);
  constexpr std::chrono::milliseconds kLongestPause(100);
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + limits.response_memory_wait;
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (auto interval = kFirstLook; !shared.responses.HasRoom();
       interval = std::min(interval * 2, kLongestPause)) {
    const auto now = steady_clock::now();
    if (now >= deadline || shared.shutting_down) co_return false;
    pause.expires_at(std::min(now + interval, deadline));
    error_code ec;
    co_await pause.async_wait(Awaitable(ec));
  }
  co_return true;
}

// Drops the line ends at the start of `buffer`: empty lines before a request
// line (such as a stray CRLF after a body) are no part of any request.
void DropLeadingLineEnds(beast::flat_buffer& buffer) {
  auto bytes = static_cast<const char*>(buffer.data().data());
  size_t count = 0;
  while (count < buffer.size() && (bytes[count] == '\r' || bytes[count] == '\n')) ++count;
  buffer.consume(count);
}

// Waits until `buffer` holds the first byte of the next request line; false
// when the connection ended or its time ran out first.
asio::awaitable<bool> AwaitRequestStart(Stream& stream, beast::flat_buffer& buffer) {
  error_code ec;
  for (DropLeadingLineEnds(buffer); buffer.size() == 0; DropLeadingLineEnds(buffer)) {
    auto space = buffer.prepare(beast::read_size(buffer, kMaxRequestHeaderBytes));
    buffer.commit(co_await stream.async_read_some(space, Awaitable(ec)));
    if (ec) co_return false;
  }
  co_return true;
}

// Who is at the other end of the connection.
struct Peer {
  std::string address;    // in ParseIpAddress's form; empty when unknown
  ClientNetwork network;  // whose share of the body memory it takes
};

// Serves the next request. The first request of a connection must be in
// within the header time-out of the connection's start; a later one may keep
// the connection idle for the idle time-out, then has the header time-out
// from its first byte.
asio::awaitable<Next> ServeRequest(Stream& stream, beast::flat_buffer& buffer,
                                   const RouteLookup& lookup, const ServerLimits& limits,
                                   ServerShared& shared, bool first, const Peer& peer) {
  stream.expires_after(first ? limits.header_timeout : limits.idle_timeout);
  if (!co_await AwaitRequestStart(stream, buffer)) co_return Next::kDrop;
  if (!first) stream.expires_after(limits.header_timeout);
  Parser parser;
  parser.header_limit(kMaxRequestHeaderBytes);
  // The body's limit is the route's, applied once the header is in and the
  // route is known.
  parser.body_limit(std::numeric_limits<uint64_t>::max());
  error_code ec;
  co_await bhttp::async_read_header(stream, buffer, parser, Awaitable(ec));
  if (ec == bhttp::error::header_limit) co_return co_await Refuse(stream, limits, 431);
  if (IsMalformedRequest(ec)) co_return co_await Refuse(stream, limits, 400);
  if (ec) co_return Next::kDrop;

  const auto& message = parser.get();
  bool head_request = message.method() == bhttp::verb::head;
  FramingVerdict framing_verdict = CheckFraming(message.base(), message.version());
  if (framing_verdict.refuse_status != 0) {
    co_return co_await Refuse(stream, limits, framing_verdict.refuse_status, head_request);
  }
  if (limits.allowed_hosts && message.count(bhttp::field::host) != 0 &&
      !limits.allowed_hosts->Allows(message[bhttp::field::host], LocalAddress(stream))) {
    co_return co_await Refuse(stream, limits, 421, head_request);
  }
  auto target = ParseRequestTarget(message.method_string(), message.target());
  if (!target) co_return co_await Refuse(stream, limits, 400, head_request);
  const bool expects_continue =
      message.version() == 11 && EqualsIgnoringCase(message[bhttp::field::expect], "100-continue");
  Request request;
  // The header moves into the request; the body follows once it is read.
  static_cast<RequestMessage&>(request) = std::move(parser.get());
  request.path = std::move(target->path);
  request.raw_path = std::move(target->raw_path);
  request.raw_query = std::move(target->raw_query);
  request.remote_address = peer.address;
  // A tag this server marked as compressed reaches the handler as it gave it.
  if (auto tags = request.find(bhttp::field::if_none_match); tags != request.end()) {
    request.set(bhttp::field::if_none_match, WithoutGzipMarks(tags->value()));
  }
  Route route = lookup(request);

  BodyMemory::Share body_memory(shared.bodies, peer.network);
  Body body = co_await ReadBody(stream, buffer, parser, expects_continue, route.max_body_bytes,
                                limits, body_memory);
  if (body != Body::kRead) std::string().swap(parser.get().body());
  switch (body) {
    case Body::kRead:
      request.body() = std::move(parser.get().body());
      break;
    case Body::kTooLarge:
      co_return co_await Refuse(stream, limits, 413, head_request);
    case Body::kNoRoom:
      ReportLimitHit(Limit::kBodyMemory);
      co_return co_await Refuse(stream, limits, 503, head_request);
    case Body::kOverNetworkShare:
      ReportLimitHit(Limit::kNetworkBodyShare);
      co_return co_await Refuse(stream, limits, 503, head_request);
    case Body::kFramingTooLong:
      ReportLimitHit(Limit::kChunkFraming);
      co_return co_await Refuse(stream, limits, 400, head_request);
    case Body::kMalformed:
      co_return co_await Refuse(stream, limits, 400, head_request);
    case Body::kGone:
      co_return Next::kDrop;
  }

  if (!co_await AwaitResponseRoom(shared, limits)) {
    if (!shared.shutting_down) ReportLimitHit(Limit::kResponseMemory);
    co_return co_await Refuse(stream, limits, 503, head_request);
  }
  Response response;
  // What the server answers instead of the handler's response, if anything.
  int refusal = 0;
  try {
    response = co_await route.handler(request);
  } catch (const WorkNotStarted&) {
    refusal = 503;
  } catch (...) {
    refusal = 500;
  }
  // The body is done with: its memory must not wait for a slow reader.
  std::string().swap(request.body());
  body_memory.Release();
  if (refusal != 0) co_return co_await Refuse(stream, limits, refusal, head_request);

  ResponseFraming framing{.head_request = head_request,
                          .accepts_gzip = AcceptsGzip(request[bhttp::field::accept_encoding]),
                          .version = request.version(),
                          .keep_alive = request.keep_alive() && !framing_verdict.close_after};
  co_return co_await Send(stream, response, framing, limits, &shared.responses);
}

// Sends FIN, then discards what the client still sends until it closes too
// (or kMaxLingerBytes have come, or the close time-out has passed), so that
// the response is not lost to a reset.
asio::awaitable<void> CloseGracefully(Stream& stream, const ServerLimits& limits) {
  error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(limits.close_timeout);
  std::array<char, 16 * 1024> sink;
  for (size_t discarded = 0; !ec && discarded < kMaxLingerBytes;) {
    discarded += co_await stream.async_read_some(asio::buffer(sink), Awaitable(ec));
  }
}

}  // namespace

asio::awaitable<void> ServeConnection(tcp::socket socket, const RouteLookup& lookup,
                                      const ServerLimits& limits, ServerShared& shared) {
  error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  const tcp::endpoint endpoint = socket.remote_endpoint(ec);
  // A peer the socket cannot tell shares the network of the unspecified
  // address with every other such peer.
  const Peer peer{
      .address = ec ? std::string() : ParseIpAddress(endpoint.address().to_string()).value_or(""),
      .network = NetworkOf(endpoint.address())};
  Stream stream(std::move(socket));
  beast::flat_buffer buffer;
  Next next = Next::kRequest;
  for (bool first = true; next == Next::kRequest; first = false) {
    next = co_await ServeRequest(stream, buffer, lookup, limits, shared, first, peer);
  }
  if (next == Next::kClose) co_await CloseGracefully(stream, limits);
  stream.socket().close(ec);
}

}  // namespace platform::http
