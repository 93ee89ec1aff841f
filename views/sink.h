#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/http/response.h"

namespace views {

class Buffer;

// Where a component's output goes.
class Sink {
 public:
  virtual ~Sink() = default;

  // Writes all of `bytes`, or fails and says why.
  virtual platform::Result<> Write(std::string_view bytes) = 0;

  // The rendering buffer behind this sink, or null when the sink is not one;
  // components render straight into a buffer and through a pooled one into
  // anything else.
  virtual Buffer* AsBuffer() { return nullptr; }
};

// A rendering buffer: collects the bytes in a string that the caller owns.
// Writes to it never fail.
class Buffer final : public Sink {
 public:
  explicit Buffer(std::string& bytes) : bytes_(bytes) {}

  platform::Result<> Write(std::string_view bytes) override {
    Append(bytes);
    return {};
  }
  Buffer* AsBuffer() override { return this; }

  void Append(std::string_view bytes) { bytes_.append(bytes); }
  std::string& bytes() { return bytes_; }
  std::string_view view() const { return bytes_; }

 private:
  std::string& bytes_;
};

// The body of an HTTP response. Sets no status or header of its own: the first
// write makes the response a 200 unless the handler set a status before.
class ResponseSink final : public Sink {
 public:
  explicit ResponseSink(platform::http::ResponseWriter& response) : response_(response) {}

  platform::Result<> Write(std::string_view bytes) override {
    response_.Write(bytes);
    return {};
  }

 private:
  platform::http::ResponseWriter& response_;
};

}  // namespace views
