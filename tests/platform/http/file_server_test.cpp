#include "platform/http/file_server.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/http/strip_prefix.h"
#include "tests/support/serve_now.h"
#include "tests/support/temp_dir.h"

namespace platform::http {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// The files' modification time: half a second past the date below, so that
// comparisons must happen at whole seconds.
constexpr int64_t kModifiedSeconds = 1700000000;
constexpr std::string_view kModified = "Tue, 14 Nov 2023 22:13:20 GMT";
constexpr std::string_view kEarlier = "Tue, 14 Nov 2023 22:13:19 GMT";

using HeaderList = std::vector<std::pair<std::string_view, std::string_view>>;

// A root directory in a fresh temporary directory, with a file beside the
// root that no request may reach.
class FileServerTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path() / "root";
    fs::create_directories(root_ / "site");
    fs::create_directories(root_ / "list" / "sub");
    fs::create_directories(root_ / "a:b");
    Write(temp_.path() / "outside.txt", "outside");
    Write(root_ / "hello.txt", "hello, world\n");
    Write(root_ / "style.css", "body {}");
    Write(root_ / "page", "<!DOCTYPE html><p>page</p>");
    Write(root_ / "digits.txt", "0123456789");
    Write(root_ / "site" / "index.html", "<p>site</p>");
    Write(root_ / "list" / "a<b&c.txt", "");
    Write(root_ / "list" / "x:y.txt", "");
    Write(root_ / "list" / "sp ace.txt", "");
  }
  void Write(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
    timespec times[2] = {{kModifiedSeconds, 500'000'000}, {kModifiedSeconds, 500'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  Response Serve(std::string_view method, std::string_view path, const HeaderList& headers = {},
                 std::string_view query = "") {
    Request req;
    req.method_string(method);
    req.path = path;
    req.raw_query = query;
    for (const auto& [name, value] : headers) req.insert(name, value);
    return testing_support::ServeNow(FileServer(root_.string()), req);
  }

  testing_support::TempDir temp_;
  fs::path root_;
};

TEST_F(FileServerTest, Answers) {
  constexpr std::optional<std::string_view> kAbsent;
  struct Case {
    std::string_view method;
    std::string_view path;
    HeaderList headers;
    int status;
    std::string_view body;
    std::vector<std::pair<std::string_view, std::optional<std::string_view>>> want_headers;
  };
  const Case cases[] = {
      // Regular files, for every method, typed by extension or by content.
      {"GET",
       "/hello.txt",
       {},
       200,
       "hello, world\n",
       {{"Content-Type", "text/plain; charset=utf-8"},
        {"Last-Modified", kModified},
        {"Accept-Ranges", "bytes"}}},
      {"GET", "/style.css", {}, 200, "body {}", {{"Content-Type", "text/css; charset=utf-8"}}},
      {"GET",
       "/page",
       {},
       200,
       "<!DOCTYPE html><p>page</p>",
       {{"Content-Type", "text/html; charset=utf-8"}}},
      {"POST", "/hello.txt", {}, 200, "hello, world\n", {}},
      {"DELETE", "/hello.txt", {}, 200, "hello, world\n", {}},
      // Announced from the file's size, unread.
      {"HEAD",
       "/hello.txt",
       {},
       200,
       "",
       {{"Content-Length", "13"}, {"Content-Type", "text/plain; charset=utf-8"}}},
      {"GET", "hello.txt", {}, 200, "hello, world\n", {}},
      {"GET", "/./list/../hello.txt", {}, 200, "hello, world\n", {}},
      // Byte ranges.
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=2-4"}},
       206,
       "234",
       {{"Content-Range", "bytes 2-4/10"}, {"Content-Type", "text/plain; charset=utf-8"}}},
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=7-"}},
       206,
       "789",
       {{"Content-Range", "bytes 7-9/10"}}},
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=-3"}},
       206,
       "789",
       {{"Content-Range", "bytes 7-9/10"}}},
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=5-100"}},
       206,
       "56789",
       {{"Content-Range", "bytes 5-9/10"}}},
      {"HEAD",
       "/digits.txt",
       {{"Range", "bytes=0-0"}},
       206,
       "0",
       {{"Content-Range", "bytes 0-0/10"}}},
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=10-, 20-30"}},
       416,
       "416 Range Not Satisfiable\n",
       {{"Content-Range", "bytes */10"}}},
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=-0"}},
       416,
       "416 Range Not Satisfiable\n",
       {{"Content-Range", "bytes */10"}}},
      // Ranges that are ignored: other methods, malformed or other units,
      // parts adding up to more than the file.
      {"POST",
       "/digits.txt",
       {{"Range", "bytes=2-4"}},
       200,
       "0123456789",
       {{"Content-Range", kAbsent}}},
      {"GET", "/digits.txt", {{"Range", "bytes=4-2"}}, 200, "0123456789", {}},
      {"GET", "/digits.txt", {{"Range", "bytes=x-2"}}, 200, "0123456789", {}},
      {"GET", "/digits.txt", {{"Range", "items=0-2"}}, 200, "0123456789", {}},
      {"GET", "/digits.txt", {{"Range", "bytes=0-,0-"}}, 200, "0123456789", {}},
      // Ranges that overlap or adjoin are joined.
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=3-4, 0-2"}},
       206,
       "01234",
       {{"Content-Range", "bytes 0-4/10"}}},
      // If-Range keeps the ranges only for the current date.
      {"GET", "/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", kModified}}, 206, "01", {}},
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=0-1"}, {"If-Range", kEarlier}},
       200,
       "0123456789",
       {}},
      {"GET",
       "/digits.txt",
       {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}},
       200,
       "0123456789",
       {}},
      // Conditional requests.
      {"GET",
       "/hello.txt",
       {{"If-Modified-Since", kModified}},
       304,
       "",
       {{"Content-Type", kAbsent}, {"Last-Modified", kModified}}},
      {"HEAD", "/hello.txt", {{"If-Modified-Since", kModified}}, 304, "", {}},
      {"GET", "/hello.txt", {{"If-Modified-Since", kEarlier}}, 200, "hello, world\n", {}},
      {"GET", "/hello.txt", {{"If-Modified-Since", "yesterday"}}, 200, "hello, world\n", {}},
      {"POST", "/hello.txt", {{"If-Modified-Since", kModified}}, 200, "hello, world\n", {}},
      {"GET",
       "/hello.txt",
       {{"If-Unmodified-Since", kEarlier}},
       412,
       "412 Precondition Failed\n",
       {}},
      {"PUT",
       "/hello.txt",
       {{"If-Unmodified-Since", kEarlier}},
       412,
       "412 Precondition Failed\n",
       {}},
      {"GET", "/hello.txt", {{"If-Unmodified-Since", kModified}}, 200, "hello, world\n", {}},
      {"GET", "/hello.txt", {{"If-None-Match", "*"}}, 304, "", {}},
      {"POST", "/hello.txt", {{"If-None-Match", "*"}}, 412, "412 Precondition Failed\n", {}},
      {"GET",
       "/hello.txt",
       {{"If-None-Match", "\"v1\""}, {"If-Modified-Since", kModified}},
       200,
       "hello, world\n",
       {}},
      {"GET", "/hello.txt", {{"If-Match", "\"v1\""}}, 412, "412 Precondition Failed\n", {}},
      {"GET",
       "/hello.txt",
       {{"If-Match", "*"}, {"If-Unmodified-Since", kEarlier}},
       200,
       "hello, world\n",
       {}},
      // Redirects, relative to the request's URL.
      {"GET", "/site/index.html", {}, 301, "", {{"Location", "./"}}},
      {"GET", "/index.html", {}, 301, "", {{"Location", "./"}}},
      {"GET", "/site", {}, 301, "", {{"Location", "site/"}}},
      {"GET", "/a:b", {}, 301, "", {{"Location", "./a:b/"}}},
      {"GET", "/hello.txt/", {}, 301, "", {{"Location", "../hello.txt"}}},
      // Directories.
      {"GET",
       "/site/",
       {},
       200,
       "<p>site</p>",
       {{"Content-Type", "text/html; charset=utf-8"}, {"Last-Modified", kModified}}},
      {"POST", "/site/", {}, 200, "<p>site</p>", {}},
      {"GET",
       "/list/",
       {},
       200,
       "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
       "<a href=\"a%3Cb&amp;c.txt\">a&lt;b&amp;c.txt</a>\n"
       "<a href=\"sp%20ace.txt\">sp ace.txt</a>\n"
       "<a href=\"sub/\">sub/</a>\n"
       "<a href=\"./x:y.txt\">x:y.txt</a>\n"
       "</pre>\n",
       {{"Content-Type", "text/html; charset=utf-8"}}},
      // Failures; ".." never leaves the root.
      {"GET",
       "/missing.txt",
       {},
       404,
       "404 page not found\n",
       {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}}},
      {"GET", "/hello.txt/more", {}, 404, "404 page not found\n", {}},
      {"GET", "/../outside.txt", {}, 404, "404 page not found\n", {}},
      {"GET", "/list/../../outside.txt", {}, 404, "404 page not found\n", {}},
      {"GET", "/hello.txt\0.css"sv, {}, 404, "404 page not found\n", {}},
  };
  for (const auto& c : cases) {
    std::string label = fmt::format("{} {}", c.method, c.path);
    for (const auto& [name, value] : c.headers) label += fmt::format(" [{}: {}]", name, value);
    Response w = Serve(c.method, c.path, c.headers);
    EXPECT_EQ(w.result_int(), c.status) << label;
    EXPECT_EQ(w.body(), c.body) << label;
    for (const auto& [name, want] : c.want_headers) {
      auto field = w.find(name);
      EXPECT_EQ(field == w.end() ? std::nullopt : std::optional(field->value()), want)
          << label << " header " << name;
    }
  }
}

TEST_F(FileServerTest, RedirectsKeepTheQuery) {
  EXPECT_EQ(Serve("GET", "/site", {}, "a=1&b")["Location"], "site/?a=1&b");
  EXPECT_EQ(Serve("GET", "/site/index.html", {}, "a=1")["Location"], "./?a=1");
}

TEST_F(FileServerTest, ServesSeveralRangesAsMultipart) {
  Response w = Serve("GET", "/digits.txt", {{"Range", "bytes=0-1, -3"}});
  ASSERT_EQ(w.result_int(), 206);
  std::string_view type = w["Content-Type"];
  constexpr std::string_view kPrefix = "multipart/byteranges; boundary=";
  ASSERT_TRUE(type.starts_with(kPrefix)) << type;
  std::string boundary(type.substr(kPrefix.size()));
  ASSERT_FALSE(boundary.empty());
  EXPECT_EQ(w.body(), "--" + boundary +
                          "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Range: bytes 0-1/10\r\n\r\n01\r\n--" +
                          boundary +
                          "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Range: bytes 7-9/10\r\n\r\n789\r\n--" +
                          boundary + "--\r\n");
  EXPECT_EQ(w.count("Content-Range"), 0);
}

TEST_F(FileServerTest, ListsTheRootWithoutIndex) {
  Response w = Serve("GET", "/");
  EXPECT_EQ(w.result_int(), 200);
  EXPECT_THAT(w.body(), testing::HasSubstr("<a href=\"hello.txt\">hello.txt</a>\n"));
  EXPECT_THAT(w.body(), testing::HasSubstr("<a href=\"./a:b/\">a:b/</a>\n"));
  EXPECT_THAT(w.body(), testing::Not(testing::HasSubstr("outside")));
}

TEST_F(FileServerTest, ServesTheDecodedPathBehindTheAssetPrefix) {
  Handler assets = StripPrefix("/assets/", FileServer(root_.string()));
  struct Case {
    std::string_view path;
    std::string_view raw_path;
    int status;
  };
  const Case cases[] = {
      {"/assets", "", 404},
      {"/assets/", "", 200},
      {"/assets/hello.txt", "/assets/hello%2Etxt", 200},
      {"/assets/../outside.txt", "", 404},
  };
  for (const auto& c : cases) {
    Request req;
    req.method_string("GET");
    req.path = c.path;
    req.raw_path = c.raw_path;
    EXPECT_EQ(testing_support::ServeNow(assets, req).result_int(), c.status) << c.path;
  }
}

TEST_F(FileServerTest, AnswersFilesThatMayNotBeReadWith403) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read every file";
  fs::permissions(root_ / "hello.txt", fs::perms::none);
  fs::permissions(root_ / "list", fs::perms::none);
  for (std::string_view path : {"/hello.txt", "/list/"}) {
    Response w = Serve("GET", path);
    EXPECT_EQ(w.result_int(), 403) << path;
    EXPECT_EQ(w.body(), "403 Forbidden\n") << path;
  }
  fs::permissions(root_ / "list", fs::perms::owner_all);
}

TEST_F(FileServerTest, AnswersOtherKindsOfFileWith403) {
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0644), 0);
  Response w = Serve("GET", "/pipe");
  EXPECT_EQ(w.result_int(), 403);
  EXPECT_EQ(w.body(), "403 Forbidden\n");
}

}  // namespace
}  // namespace platform::http
