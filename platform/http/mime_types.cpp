#include "platform/http/mime_types.h"

#include <utility>

#include "platform/text/ascii.h"

namespace platform::http {
namespace {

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

}  // namespace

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

}  // namespace platform::http
