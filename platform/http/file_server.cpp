#include "platform/http/file_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/http/error_text.h"
#include "platform/http/file_server_content.h"
#include "platform/http/file_server_listing.h"
#include "platform/url_escape.h"

namespace platform::http {
namespace {

// The status that answers a failure of the file system with `error_number`.
int StatusForErrno(int error_number) {
  switch (error_number) {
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

// An open file with its status; a failure holds the errno of open or fstat.
class OpenFile {
 public:
  // O_NONBLOCK keeps a FIFO from stalling the open; regular files ignore it.
  explicit OpenFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    if (fd_ < 0 || ::fstat(fd_, &status_) != 0) error_ = errno;
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // The errno of the failure, 0 when the file is open.
  int error() const { return error_; }
  bool IsDirectory() const { return S_ISDIR(status_.st_mode); }
  bool IsRegular() const { return S_ISREG(status_.st_mode); }
  TimePoint Modified() const {
    return TimePoint::FromUnix(status_.st_mtim.tv_sec, status_.st_mtim.tv_nsec);
  }

  // The whole content; none on a read failure, whose errno then is error().
  std::optional<std::string> ReadAll() {
    std::string content;
    content.reserve(static_cast<size_t>(status_.st_size));
    char buffer[16 * 1024];
    while (true) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n == 0) return content;
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return std::nullopt;
      }
      content.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  int error_ = 0;
  struct stat status_ = {};
};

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

void ServeRegularFile(ResponseWriter& w, const Request& req, OpenFile& file,
                      std::string_view name) {
  std::optional<std::string> content = file.ReadAll();
  if (!content) {
    WriteErrorText(w, StatusForErrno(file.error()));
    return;
  }
  ServeContent(w, req, name, file.Modified(), std::move(*content));
}

void ServeDirectory(ResponseWriter& w, const Request& req, const std::string& directory) {
  OpenFile index(directory + "/index.html");
  if (index.error() == 0 && index.IsRegular()) {
    ServeRegularFile(w, req, index, "index.html");
    return;
  }
  if (index.error() != 0 && index.error() != ENOENT) {
    WriteErrorText(w, StatusForErrno(index.error()));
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
  OpenFile file(root + name);
  if (file.error() != 0) {
    WriteErrorText(w, StatusForErrno(file.error()));
    return;
  }
  bool named_as_directory = path.ends_with('/');
  if (file.IsDirectory()) {
    if (named_as_directory) {
      ServeDirectory(w, req, root + name);
    } else {
      std::string location = EscapePath(LastSegment(path)) + "/";
      if (location.find(':') != std::string::npos) location.insert(0, "./");
      Redirect(w, req, std::move(location));
    }
    return;
  }
  if (!file.IsRegular()) {
    WriteErrorText(w, 403);
    return;
  }
  if (named_as_directory) {
    Redirect(w, req, "../" + EscapePath(LastSegment(name)));
    return;
  }
  ServeRegularFile(w, req, file, name);
}

}  // namespace

Handler FileServer(std::string root_dir) {
  return [root = std::move(root_dir)](ResponseWriter& w, Request& req) { ServeFile(w, req, root); };
}

}  // namespace platform::http
