#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/response.h"

namespace views {

class Buffer;

// Where a component's output goes: a rendering buffer, which takes the bytes
// as they come, or a sink that takes a fragment only whole (the body of an
// HTTP response).
class Sink {
 public:
  virtual ~Sink() = default;

  // The string the sink's bytes go to; a fragment is appended to it in place.
  virtual std::string& bytes() = 0;

  // The rendering buffer behind this sink, or null when the sink takes a
  // fragment only whole: then whoever renders into bytes() cuts it back to
  // its size before when the fragment fails, and calls Commit() once the
  // fragment is whole.
  virtual Buffer* AsBuffer() { return nullptr; }
  virtual void Commit() {}
};

// A rendering buffer: collects the bytes in a string that the caller owns.
// Writes to it never fail.
class Buffer final : public Sink {
 public:
  explicit Buffer(std::string& bytes) : bytes_(bytes) {}

  std::string& bytes() override { return bytes_; }
  Buffer* AsBuffer() override { return this; }

  void Append(std::string_view bytes) { bytes_.append(bytes); }
  std::string_view view() const { return bytes_; }

 private:
  std::string& bytes_;
};

// The body of an HTTP response. Sets no status or header of its own: the
// response stays a 200 unless the handler set another status. The body first makes room for
// `size_hint` more bytes (at most kMaxSizeHint), so that a page of about that size grows it once.
class ResponseSink final : public Sink {
 public:
  // Larger pages grow as they come: the room made for one is not held for
  // every response after it.
  static constexpr size_t kMaxSizeHint = 256 * 1024;

  explicit ResponseSink(platform::http::Response& response, size_t size_hint = 0)
      : response_(response), size_hint_(std::min(size_hint, kMaxSizeHint)) {}

  std::string& bytes() override {
    std::string& body = response_.body();
    body.reserve(body.size() + size_hint_);
    return body;
  }

 private:
  platform::http::Response& response_;
  size_t size_hint_;
};

}  // namespace views
