#include "platform/http/internal/request_framing.h"

#include <boost/beast/http/rfc7230.hpp>
#include <string_view>

#include "platform/text/ascii.h"

namespace platform::http {
namespace {

namespace bhttp = boost::beast::http;

constexpr FramingVerdict kBadRequest{.refuse_status = 400, .close_after = true};

}  // namespace

FramingVerdict CheckFraming(const bhttp::fields& fields, unsigned version) {
  if (version == 11 && fields.count(bhttp::field::host) != 1) return kBadRequest;

  auto [first, end] = fields.equal_range(bhttp::field::transfer_encoding);
  if (first == end) return {};
  size_t codings = 0;
  bool chunked_seen = false;
  bool unknown_coding = false;
  for (auto field = first; field != end; ++field) {
    for (std::string_view coding : bhttp::token_list(field->value())) {
      ++codings;
      // A coding after chunked is applied to the chunked framing itself.
      if (chunked_seen) return kBadRequest;
      if (EqualsIgnoringCase(coding, "chunked")) {
        chunked_seen = true;
      } else {
        unknown_coding = true;
      }
    }
  }
  if (codings == 0 || !chunked_seen) return kBadRequest;
  if (unknown_coding) return {.refuse_status = 501, .close_after = true};
  return {.close_after = version == 10};
}

}  // namespace platform::http
