#include "platform/http/file_server_listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/html_escape.h"
#include "platform/url_escape.h"

namespace platform::http {
Result<std::vector<std::string>> ReadDirectoryNames(const std::string& directory) {
  namespace fs = std::filesystem;
  auto failed = [&](const std::error_code& error) {
    return Fail(Error::Other(fmt::format("read directory {}: {}", directory, error.message())));
  };
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) return failed(error);
  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return failed(error);
    std::string name = entries->path().filename().string();
    std::error_code ignored;  // an entry that vanished or dangles lists as a file
    if (entries->is_directory(ignored)) name += '/';
    names.push_back(std::move(name));
  }
  if (error) return failed(error);
  std::ranges::sort(names);
  return names;
}

std::string DirectoryListingPage(const std::vector<std::string>& names) {
  std::string page =
      "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const std::string& name : names) {
    std::string href = EscapePath(name);
    if (name.find(':') != std::string::npos) href.insert(0, "./");
    page += fmt::format("<a href=\"{}\">{}</a>\n", EscapeHtml(href), EscapeHtml(name));
  }
  page += "</pre>\n";
  return page;
}

}  // namespace platform::http
