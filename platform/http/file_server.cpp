#include "platform/http/file_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/html_escape.h"
#include "platform/http/error_text.h"
#include "platform/http/internal/file_server_content.h"
#include "platform/url_escape.h"

namespace platform::http {
namespace {

// The status that answers a failure of the file system with `error`.
int StatusForError(const std::error_code& error) {
  switch (error.value()) {
    case ENOENT:
    case ENOTDIR:
      return 404;
    case EACCES:
    case EPERM:
      return 403;
    default:
      return 500;
  }
}

// A file opened to be served, with its status.
struct OpenFile {
  ReadOnlyFile file;
  FileStatus status;
};

// Opens `path` and reads its status; a failure holds the error of open or
// fstat. The open does not block on a FIFO, which is then refused as neither
// a regular file nor a directory.
std::expected<OpenFile, std::error_code> OpenToServe(const std::string& path) {
  auto file = ReadOnlyFile::Open(path, ReadOnlyFile::Mode::kNonBlocking);
  if (!file) return std::unexpected(file.error());
  const auto status = file->Status();
  if (!status) return std::unexpected(status.error());
  return OpenFile{std::move(*file), *status};
}

// `path` (which starts with "/") without empty, "." and ".." segments, a ".."
// at the top staying at the top: "/a/./b/../c/" gives "/a/c".
std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = std::min(path.find('/', start), path.size());
    std::string_view segment = path.substr(start, slash - start);
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    start = slash + 1;
  }
  std::string clean;
  for (std::string_view segment : kept) {
    clean += '/';
    clean += segment;
  }
  return clean.empty() ? "/" : clean;
}

std::string_view LastSegment(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// The names of the entries of `directory`, sorted by their bytes, with "/"
// after the name of each directory (a link to one counts as one). Fails with
// the file system's error when the directory cannot be read.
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

// The HTML page that lists `names`, one link a line, in the given order:
// each href is the URL-escaped name (after "./" when it holds a colon, so it
// is not read as a scheme) and each link text the HTML-escaped name.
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

// A 301 to `location`, relative to the request's URL, with the query kept.
void Redirect(Response& w, const Request& req, std::string location) {
  if (!req.raw_query.empty()) location += "?" + req.raw_query;
  w.set("Location", location);
  w.result(301);
}

void ServeRegularFile(Response& w, const Request& req, OpenFile& served, std::string_view name) {
  // A 304 or 412 needs none of the file's bytes, nor does a HEAD of a file
  // whose name tells its type.
  if (AnswerPreconditions(w, req, served.status.modified) ||
      AnswerHeadOfWholeFile(w, req, name, served.status.modified, served.status.size)) {
    return;
  }
  auto content = served.file.ReadAll(served.status.size);
  if (!content) {
    WriteErrorText(w, StatusForError(content.error()));
    return;
  }
  ServeContent(w, req, name, served.status.modified, std::move(*content));
}

void ServeDirectory(Response& w, const Request& req, const std::string& directory) {
  auto index = OpenToServe(directory + "/index.html");
  if (index && index->status.is_regular) {
    ServeRegularFile(w, req, *index, "index.html");
    return;
  }
  if (!index && index.error().value() != ENOENT) {
    WriteErrorText(w, StatusForError(index.error()));
    return;
  }
  Result<std::vector<std::string>> names = ReadDirectoryNames(directory);
  if (!names) {
    WriteErrorText(w, 500);
    return;
  }
  w.set("Content-Type", "text/html; charset=utf-8");
  w.body().append(DirectoryListingPage(*names));
}

void ServeFile(Response& w, const Request& req, const std::string& root) {
  std::string path = req.path.starts_with('/') ? req.path : "/" + req.path;
  if (path.ends_with("/index.html")) {
    Redirect(w, req, "./");
    return;
  }
  // A NUL would cut the name short at open and serve some other file.
  if (path.find('\0') != std::string::npos) {
    WriteErrorText(w, 404);
    return;
  }
  std::string name = CleanPath(path);
  auto file = OpenToServe(root + name);
  if (!file) {
    WriteErrorText(w, StatusForError(file.error()));
    return;
  }
  bool named_as_directory = path.ends_with('/');
  if (file->status.is_directory) {
    if (named_as_directory) {
      ServeDirectory(w, req, root + name);
    } else {
      std::string location = EscapePath(LastSegment(path)) + "/";
      if (location.find(':') != std::string::npos) location.insert(0, "./");
      Redirect(w, req, std::move(location));
    }
    return;
  }
  if (!file->status.is_regular) {
    WriteErrorText(w, 403);
    return;
  }
  if (named_as_directory) {
    Redirect(w, req, "../" + EscapePath(LastSegment(name)));
    return;
  }
  ServeRegularFile(w, req, *file, name);
}

}  // namespace

Handler FileServer(std::string root_dir) {
  return AnswerAtOnce(
      [root = std::move(root_dir)](Response& w, Request& req) { ServeFile(w, req, root); });
}

}  // namespace platform::http
