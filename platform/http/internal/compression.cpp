#include "platform/http/internal/compression.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/text/ascii.h"

namespace platform::http {
namespace {

namespace bhttp = boost::beast::http;

// Fast rather than small: a page is compressed anew for each request.
constexpr int kCompressionLevel = 1;
// zlib's window bits, plus 16 for a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

// Whether a quality value ("1", "0.5", "0.000") is zero.
bool IsZeroQuality(std::string_view q) {
  if (q.empty() || q.front() != '0') return false;
  q.remove_prefix(1);
  if (q.empty()) return true;
  return q.front() == '.' && q.find_first_not_of('0', 1) == std::string_view::npos;
}

bool IsTextType(std::string_view content_type) {
  const std::string_view media = TrimSpacesAndTabs(content_type.substr(0, content_type.find(';')));
  constexpr std::array kTextTypes = {std::string_view("application/json"),
                                     std::string_view("application/javascript"),
                                     std::string_view("image/svg+xml")};
  if (media.size() > 5 && EqualsIgnoringCase(media.substr(0, 5), "text/")) return true;
  return std::any_of(kTextTypes.begin(), kTextTypes.end(),
                     [media](std::string_view type) { return EqualsIgnoringCase(media, type); });
}

bool StatusMayBeCompressed(int status) {
  return status >= 200 && status != 204 && status != 206 && status != 304;
}

// `bytes` gzip-compressed; none when zlib cannot have the memory it needs,
// or for more bytes than it takes at once.
std::optional<std::string> Gzip(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<uInt>::max() / 2) return std::nullopt;
  z_stream stream{};
  if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // deflateBound leaves room for the whole stream, so one call finishes it.
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

// `etag` ("x" or W/"x") with "-gz" before its closing quote; a malformed one
// as it was.
std::string CompressedEtag(std::string_view etag) {
  if (etag.size() < 2 || etag.back() != '"') return std::string(etag);
  std::string marked(etag.substr(0, etag.size() - 1));
  return marked.append("-gz\"");
}

}  // namespace

bool AcceptsGzip(std::string_view accept_encoding) {
  std::optional<bool> gzip;
  std::optional<bool> any;
  // Split by hand: Beast's ext_list hands the last coding the parameters of
  // the one before it.
  while (!accept_encoding.empty()) {
    const size_t comma = accept_encoding.find(',');
    std::string_view coding = accept_encoding.substr(0, comma);
    accept_encoding.remove_prefix(comma == std::string_view::npos ? accept_encoding.size()
                                                                  : comma + 1);
    const size_t semicolon = coding.find(';');
    const std::string_view name = TrimSpacesAndTabs(coding.substr(0, semicolon));
    std::string_view params =
        semicolon == std::string_view::npos ? std::string_view() : coding.substr(semicolon + 1);
    bool accepted = true;
    while (!params.empty()) {
      const size_t next = params.find(';');
      const std::string_view param = TrimSpacesAndTabs(params.substr(0, next));
      params.remove_prefix(next == std::string_view::npos ? params.size() : next + 1);
      if (param.size() >= 2 && EqualsIgnoringCase(param.substr(0, 2), "q=")) {
        accepted = !IsZeroQuality(TrimSpacesAndTabs(param.substr(2)));
      }
    }
    if (EqualsIgnoringCase(name, "gzip")) gzip = accepted;
    if (name == "*") any = accepted;
  }
  return gzip.value_or(any.value_or(false));
}

bool CompressesForGzipClient(std::string_view content_type, size_t body_bytes) {
  return body_bytes >= kMinCompressedBodyBytes && IsTextType(content_type);
}

bool CompressesFor(const Request& req, std::string_view content_type, size_t body_bytes) {
  return AcceptsGzip(req[bhttp::field::accept_encoding]) &&
         CompressesForGzipClient(content_type, body_bytes);
}

void CompressForGzipClient(Response& response) {
  if (!StatusMayBeCompressed(response.result_int())) return;
  if (response.count(bhttp::field::content_encoding) != 0) return;
  if (!CompressesForGzipClient(response[bhttp::field::content_type], response.body().size())) {
    return;
  }
  std::optional<std::string> compressed = Gzip(response.body());
  if (!compressed) return;
  response.body() = std::move(*compressed);
  response.set(bhttp::field::content_encoding, "gzip");
  const std::string_view vary = response[bhttp::field::vary];
  response.set(bhttp::field::vary, vary.empty() ? std::string("Accept-Encoding")
                                                : std::string(vary) + ", Accept-Encoding");
  if (auto etag = response.find(bhttp::field::etag); etag != response.end()) {
    response.set(bhttp::field::etag, CompressedEtag(etag->value()));
  }
}

std::string WithoutGzipMarks(std::string_view if_none_match) {
  constexpr std::string_view kMarkedEnd = "-gz\"";
  std::string plain;
  plain.reserve(if_none_match.size());
  for (size_t at = if_none_match.find(kMarkedEnd); at != std::string_view::npos;
       at = if_none_match.find(kMarkedEnd)) {
    plain.append(if_none_match.substr(0, at)).push_back('"');
    if_none_match.remove_prefix(at + kMarkedEnd.size());
  }
  return plain.append(if_none_match);
}

}  // namespace platform::http
