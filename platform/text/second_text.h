#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The text of one second, kept until a later second is asked for, so that
// text that changes once a second (a clock in every response, in every log
// line) is written once a second. Meant to be thread_local: it has no lock.
class SecondText {
 public:
  // The text of `second`: `format(second)`, called only when `second` is not
  // the one asked for last. The reference is good until the next call.
  template <typename Format>
  const std::string& Of(int64_t second, Format&& format) {
    if (text_.empty() || second != second_) {
      text_ = format(second);
      second_ = second;
    }
    return text_;
  }

 private:
  int64_t second_ = 0;
  std::string text_;
};

}  // namespace platform
