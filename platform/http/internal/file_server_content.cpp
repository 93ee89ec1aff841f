#include "platform/http/internal/file_server_content.h"

#include <fmt/format.h>

#include <optional>
#include <random>
#include <utility>

#include "platform/http/error_text.h"
#include "platform/http/internal/compression.h"
#include "platform/http/internal/file_server_ranges.h"
#include "platform/http/internal/sniff.h"
#include "platform/text/ascii.h"
#include "platform/text/http_date.h"

namespace platform::http {
namespace {

namespace bhttp = boost::beast::http;

// Media types of the common web kinds by file extension.
constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/x-icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".xml", "text/xml; charset=utf-8"},
};

// The media type for the extension of `file_name` (".css" gives
// "text/css; charset=utf-8"), with no regard to case; none for a name without
// an extension or with one not in the table.
std::optional<std::string_view> ContentTypeByExtension(std::string_view file_name) {
  std::string_view base = file_name.substr(file_name.rfind('/') + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view extension = base.substr(dot);
  for (const auto& [known, type] : kTypes) {
    if (EqualsIgnoringCase(known, extension)) return type;
  }
  return std::nullopt;
}

enum class Precondition { kPass, kNotModified, kFailed };

bool IsGetOrHead(const Request& req) {
  return req.method() == bhttp::verb::get || req.method() == bhttp::verb::head;
}

// The date of header `name` in whole seconds; none when absent or not a date.
std::optional<int64_t> DateSeconds(const Request& req, std::string_view name) {
  auto field = req.find(name);
  if (field == req.end()) return std::nullopt;
  std::optional<TimePoint> date = ParseHttpDate(field->value());
  if (!date) return std::nullopt;
  return date->seconds;
}

// The preconditions in the order that HTTP evaluates them.
Precondition CheckPreconditions(const Request& req, int64_t modified) {
  if (auto if_match = req.find(bhttp::field::if_match); if_match != req.end()) {
    if (if_match->value() != "*") return Precondition::kFailed;
  } else if (std::optional<int64_t> since = DateSeconds(req, "If-Unmodified-Since")) {
    if (modified > *since) return Precondition::kFailed;
  }
  if (auto if_none_match = req.find(bhttp::field::if_none_match); if_none_match != req.end()) {
    if (if_none_match->value() == "*") {
      return IsGetOrHead(req) ? Precondition::kNotModified : Precondition::kFailed;
    }
  } else if (IsGetOrHead(req)) {
    std::optional<int64_t> since = DateSeconds(req, "If-Modified-Since");
    if (since && modified <= *since) return Precondition::kNotModified;
  }
  return Precondition::kPass;
}

// Whether the Range header applies: asked on GET or HEAD, and If-Range, when
// present, names the current Last-Modified date.
bool RangeApplies(const Request& req, int64_t modified) {
  if (!IsGetOrHead(req) || req.count(bhttp::field::range) == 0) return false;
  if (req.count(bhttp::field::if_range) == 0) return true;
  std::optional<int64_t> date = DateSeconds(req, "If-Range");
  return date && *date == modified;
}

std::string ContentRange(const ByteRange& part, uint64_t size) {
  return fmt::format("bytes {}-{}/{}", part.first, part.first + part.length - 1, size);
}

std::string NewBoundary() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", random(), random());
}

std::string MultipartBody(std::string_view content, std::string_view content_type,
                          const std::vector<ByteRange>& parts, std::string_view boundary) {
  std::string body;
  for (const ByteRange& part : parts) {
    body += fmt::format("--{}\r\nContent-Type: {}\r\nContent-Range: {}\r\n\r\n", boundary,
                        content_type, ContentRange(part, content.size()));
    body += content.substr(part.first, part.length);
    body += "\r\n";
  }
  body += fmt::format("--{}--\r\n", boundary);
  return body;
}

}  // namespace

bool AnswerPreconditions(Response& w, const Request& req, TimePoint modified) {
  w.set("Last-Modified", FormatHttpDate(modified));
  switch (CheckPreconditions(req, modified.seconds)) {
    case Precondition::kNotModified:
      w.result(304);
      return true;
    case Precondition::kFailed:
      WriteErrorText(w, 412);
      return true;
    case Precondition::kPass:
      return false;
  }
  return false;
}

bool AnswerHeadOfWholeFile(Response& w, const Request& req, std::string_view name,
                           TimePoint modified, uint64_t size) {
  if (req.method_string() != "HEAD" || RangeApplies(req, modified.seconds)) return false;
  std::optional<std::string_view> content_type = ContentTypeByExtension(name);
  // A compressed answer's length is known only once the file is compressed.
  if (!content_type || CompressesFor(req, *content_type, size)) return false;
  w.set("Accept-Ranges", "bytes");
  w.set("Content-Type", *content_type);
  w.set("Content-Length", std::to_string(size));
  w.result(200);
  return true;
}

void ServeContent(Response& w, const Request& req, std::string_view name, TimePoint modified,
                  std::string content) {
  std::string content_type(ContentTypeByExtension(name).value_or(""));
  if (content_type.empty()) content_type = DetectContentType(content);
  w.set("Accept-Ranges", "bytes");

  RangeSelection selection;
  if (RangeApplies(req, modified.seconds)) {
    selection = SelectByteRanges(req["Range"], content.size());
  }
  switch (selection.kind) {
    case RangeSelection::Kind::kWhole:
      w.set("Content-Type", content_type);
      w.result(200);
      w.body() = std::move(content);
      return;
    case RangeSelection::Kind::kUnsatisfiable:
      w.set("Content-Range", fmt::format("bytes */{}", content.size()));
      WriteErrorText(w, 416);
      return;
    case RangeSelection::Kind::kParts:
      break;
  }
  w.result(206);
  if (selection.parts.size() == 1) {
    const ByteRange& part = selection.parts.front();
    w.set("Content-Type", content_type);
    w.set("Content-Range", ContentRange(part, content.size()));
    w.body().append(std::string_view(content).substr(part.first, part.length));
    return;
  }
  std::string boundary = NewBoundary();
  w.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
  w.body().append(MultipartBody(content, content_type, selection.parts, boundary));
}

}  // namespace platform::http
