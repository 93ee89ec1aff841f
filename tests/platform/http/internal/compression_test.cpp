#include "platform/http/internal/compression.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(CompressionTest, AcceptsGzipReadsCodingsAndQualities) {
  const struct {
    std::string_view accept_encoding;
    bool accepts;
  } cases[] = {
      {"gzip", true},
      {"GZIP;Q=0.5", true},
      {"deflate, gzip;q=1.0", true},
      {"*", true},
      {"gzip;q=0", false},
      {"gzip; q=0.00", false},
      {"gzip;q=0.001", true},
      {"*;q=0, gzip", true},  // the coding's own name counts over "*"
      {"gzip;q=0, *", false},
      {"deflate, br", false},
      {"", false},
      {"gzip;q", true},  // a quality without a value is no refusal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AcceptsGzip(c.accept_encoding), c.accepts) << c.accept_encoding;
  }
}

}  // namespace
}  // namespace platform::http
