#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "tests/support/received_fields.h"

namespace testing_support {

// One response as it came over the wire.
struct RawResponse {
  int status = 0;
  std::string reason;
  ReceivedFields headers;
  std::string body;
};

// A blocking TCP client that speaks HTTP byte for byte, for tests of a server
// on loopback. Reads and writes give up after ten seconds, so that a server
// that never answers fails the test instead of hanging it.
class RawHttpClient {
 public:
  // Connects to `host` (a numeric IPv4 or IPv6 address) and `port`, from the
  // local address `from` (numeric, of the same family; any port) unless it is
  // empty; fails with the system's error text.
  static platform::Result<RawHttpClient> Connect(std::string_view host, uint16_t port,
                                                 std::string_view from = {});

  RawHttpClient(RawHttpClient&& other) noexcept;
  RawHttpClient& operator=(RawHttpClient&& other) noexcept;
  ~RawHttpClient();

  // Sends all of `bytes`.
  platform::Result<> Send(std::string_view bytes);

  // Reads one response: the status line, the header fields, then a body of
  // Content-Length bytes or, without Content-Length, up to the end of the
  // stream. A reply to HEAD (`head_request`) and statuses 1xx, 204 and 304
  // have no body. Chunked responses are not understood. Fails when the
  // connection ends early or the bytes are not a response.
  platform::Result<RawResponse> ReadResponse(bool head_request = false);

  // Waits for the server to end the connection and says whether it did, by
  // closing or resetting it, without sending anything more first.
  bool ServerClosed();

  // Closes the connection; with `reset`, abortively (the server sees a reset).
  void Close(bool reset = false);

 private:
  explicit RawHttpClient(int fd) : fd_(fd) {}
  // Reads more bytes into buffered_; false at the end of the stream or on error.
  bool Fill();

  int fd_ = -1;
  std::string buffered_;
};

}  // namespace testing_support
