#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/response.h"

namespace platform::http {

// Text bodies smaller than this go as they are: gzip would save little.
inline constexpr size_t kMinCompressedBodyBytes = 1024;

// Whether an Accept-Encoding field value takes gzip: "gzip" or "*" listed
// without q=0, the name of "gzip" counting over "*". An empty or malformed
// value takes none.
bool AcceptsGzip(std::string_view accept_encoding);

// Whether a body of `content_type` and `body_bytes` goes gzip-compressed to
// a client that AcceptsGzip: a text type (text/*, application/json,
// application/javascript, image/svg+xml) of at least kMinCompressedBodyBytes.
bool CompressesForGzipClient(std::string_view content_type, size_t body_bytes);

// Whether such a body goes compressed to the client of `req`.
bool CompressesFor(const Request& req, std::string_view content_type, size_t body_bytes);

// Compresses the body of `response`, whose client AcceptsGzip, when
// CompressesForGzipClient says so and the response is a 200 or another
// status with a body other than 206 (a part of a range is a part of the
// uncompressed bytes) without a Content-Encoding of its own: sets
// Content-Encoding gzip, adds Accept-Encoding to Vary and makes an ETag
// distinct from the uncompressed one ("x" becomes "x-gz"). A body that zlib
// cannot compress (for want of memory) goes as it is.
void CompressForGzipClient(Response& response);

// An If-None-Match field value with the "-gz" that CompressForGzipClient
// puts on an ETag taken off every tag it lists ("x-gz", W/"x-gz" become "x",
// W/"x"), so that whoever made the tag compares it with its own. Other text
// stays as it is.
std::string WithoutGzipMarks(std::string_view if_none_match);

}  // namespace platform::http
