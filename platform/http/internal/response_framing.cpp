#include "platform/http/internal/response_framing.h"

#include <algorithm>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/status.hpp>
#include <string>
#include <string_view>

#include "platform/http/error_text.h"
#include "platform/http/internal/compression.h"
#include "platform/http/internal/sniff.h"
#include "platform/text/ascii.h"
#include "platform/text/http_date.h"
#include "platform/time_point.h"

namespace platform::http {
namespace {

namespace bhttp = boost::beast::http;

bool StatusHasBody(int status) { return status >= 200 && status != 204 && status != 304; }

bool AsksToClose(std::string_view connection) {
  bhttp::token_list tokens(connection);
  return std::any_of(tokens.begin(), tokens.end(),
                     [](std::string_view token) { return EqualsIgnoringCase(token, "close"); });
}

bool BreaksLine(std::string_view value) { return value.find_first_of("\r\n") != value.npos; }

// Replaces line breaks inside field values by spaces, keeping the fields'
// order; rebuilds the fields only when one of them holds a line break.
void FlattenLineBreaks(Response& response) {
  if (std::none_of(response.begin(), response.end(),
                   [](const auto& field) { return BreaksLine(field.value()); })) {
    return;
  }
  bhttp::fields flat;
  for (const auto& field : response) {
    std::string value(field.value());
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    flat.insert(field.name_string(), value);
  }
  static_cast<bhttp::fields&>(response) = std::move(flat);
}

}  // namespace

bool CompleteResponse(Response& response, const ResponseFraming& framing) {
  const int status = response.result_int();
  std::string& body = response.body();
  if (!StatusHasBody(status)) body.clear();

  if (!body.empty() && response.count(bhttp::field::content_type) == 0) {
    response.set(bhttp::field::content_type, DetectContentType(body));
  }
  if (framing.accepts_gzip) CompressForGzipClient(response);
  if (response.count(bhttp::field::date) == 0) {
    response.set(bhttp::field::date, FormatHttpDate(TimePoint::Now()));
  }
  if (status < 200 || status == 204) {
    response.erase(bhttp::field::content_length);
  } else if (StatusHasBody(status)) {
    // A HEAD handler that wrote no body may have announced the length itself
    // (and a 304 keeps the one its handler set, the length of what it stands
    // for). The field goes after Date either way, as for the GET.
    const bool announced =
        framing.head_request && body.empty() && response.count(bhttp::field::content_length) != 0;
    const std::string length = announced ? std::string(response[bhttp::field::content_length])
                                         : std::to_string(body.size());
    response.erase(bhttp::field::content_length);
    response.set(bhttp::field::content_length, length);
  }
  const bool keep_alive = framing.keep_alive && !AsksToClose(response[bhttp::field::connection]);
  response.erase(bhttp::field::connection);
  if (!keep_alive) {
    response.set(bhttp::field::connection, "close");
  } else if (framing.version == 10) {
    response.set(bhttp::field::connection, "keep-alive");
  }
  if (framing.head_request) std::string().swap(body);
  FlattenLineBreaks(response);
  response.version(11);
  // Beast writes its own phrase unless told another; ours differ for a few.
  const std::string_view reason = ReasonPhrase(status);
  if (reason != bhttp::obsolete_reason(static_cast<bhttp::status>(status))) {
    response.reason(reason);
  }
  return keep_alive;
}

}  // namespace platform::http
