#include "platform/http/file_server.h"

#include <cerrno>
#include <expected>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/http/error_text.h"
#include "platform/http/file_server_content.h"
#include "platform/http/file_server_listing.h"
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

// A 301 to `location`, relative to the request's URL, with the query kept.
void Redirect(ResponseWriter& w, const Request& req, std::string location) {
  if (!req.raw_query.empty()) location += "?" + req.raw_query;
  w.headers().Set("Location", location);
  w.WriteHeader(301);
}

void ServeRegularFile(ResponseWriter& w, const Request& req, OpenFile& served,
                      std::string_view name) {
  auto content = served.file.ReadAll(served.status.size);
  if (!content) {
    WriteErrorText(w, StatusForError(content.error()));
    return;
  }
  ServeContent(w, req, name, served.status.modified, std::move(*content));
}

void ServeDirectory(ResponseWriter& w, const Request& req, const std::string& directory) {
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
  w.headers().Set("Content-Type", "text/html; charset=utf-8");
  w.Write(DirectoryListingPage(*names));
}

void ServeFile(ResponseWriter& w, const Request& req, const std::string& root) {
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
  return [root = std::move(root_dir)](ResponseWriter& w, Request& req) { ServeFile(w, req, root); };
}

}  // namespace platform::http
