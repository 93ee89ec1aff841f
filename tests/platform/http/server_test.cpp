#include "platform/http/server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/blocking_pool.h"
#include "platform/text/http_date.h"
#include "tests/support/raw_http_client.h"

namespace platform::http {
namespace {

using testing_support::RawHttpClient;
using testing_support::RawResponse;

constexpr size_t kBodyLimit = 10 * 1024 * 1024;
constexpr auto kPatience = std::chrono::seconds(10);

// Lets test threads wait for handlers and handlers wait for the test.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until Open; false after kPatience.
  bool Wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return open_; });
  }
  void Arrive() {
    std::lock_guard lock(mutex_);
    ++arrived_;
    changed_.notify_all();
  }
  // Waits until Arrive was called `count` times; false after kPatience.
  bool WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= count; });
  }
  int arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
};

// A server on an ephemeral loopback port, served on a thread of its own; it
// keeps a copy of the last request its handler saw.
class ServerTest : public ::testing::Test {
 protected:
  using Respond = std::function<void(Response&, const Request&)>;

  void Start(Respond respond = {}, std::string_view address = "127.0.0.1:0",
             ServerLimits limits = {}) {
    auto handler = [this, respond](Response& w, Request& r) {
      {
        std::lock_guard lock(mutex_);
        last_request_ = r;
      }
      if (respond) respond(w, r);
    };
    RunServer(HttpServer::Listen(address, AnswerAtOnce(handler), std::move(limits)));
  }

  // Serves with `router` on an ephemeral loopback port.
  void Start(Router router) { RunServer(HttpServer::Listen("127.0.0.1:0", std::move(router))); }

  void RunServer(Result<std::unique_ptr<HttpServer>> server) {
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
    serving_ = std::thread([this] { served_ = server_->Serve(); });
  }

  void TearDown() override {
    if (!server_) return;
    server_->Stop();
    serving_.join();
    EXPECT_TRUE(served_.has_value()) << served_.error().message();
  }

  RawHttpClient Connect(std::string_view host = "127.0.0.1") {
    return RawHttpClient::Connect(host, server_->port()).value();
  }

  // Sends `bytes` on a new connection and reads one response.
  RawResponse Exchange(std::string_view bytes) {
    RawHttpClient client = Connect();
    EXPECT_TRUE(client.Send(bytes).has_value());
    return client.ReadResponse().value();
  }

  Request LastRequest() {
    std::lock_guard lock(mutex_);
    return last_request_;
  }

  std::unique_ptr<HttpServer> server_;
  // For handlers that hold a thread; declared after the server so that it
  // goes first, as its work resumes the server's coroutines.
  static constexpr size_t kPoolThreads = 8;
  BlockingPool pool_{kPoolThreads, kPoolThreads};

  // A handler whose work on the pool waits at `gate`, then answers
  // "released" (or "gave up" when the gate's wait timed out).
  Handler BlockOnPool(Gate& gate) {
    return [this, &gate](Request&) -> boost::asio::awaitable<Response> {
      const char* said = co_await pool_.Run([&gate] {
        gate.Arrive();
        return gate.Wait() ? "released" : "gave up";
      });
      Response w;
      w.body().append(said);
      co_return w;
    };
  }

 private:
  std::thread serving_;
  Result<> served_;
  std::mutex mutex_;
  Request last_request_;
};

std::string Get(std::string_view target, std::string_view version = "HTTP/1.1",
                std::string_view fields = "") {
  return std::string("GET ") + std::string(target) + " " + std::string(version) +
         "\r\nHost: test\r\n" + std::string(fields) + "\r\n";
}

std::string Chunked(size_t total, size_t chunk_size) {
  std::string body;
  for (size_t left = total; left > 0;) {
    size_t n = std::min(left, chunk_size);
    char size_line[32];
    snprintf(size_line, sizeof size_line, "%zx\r\n", n);
    body.append(size_line).append(n, 'c').append("\r\n");
    left -= n;
  }
  return body + "0\r\n\r\n";
}

void WritePath(Response& w, const Request& r) { w.body().append(r.path); }

TEST_F(ServerTest, KeepAliveFollowsTheVersionAndTheConnectionField) {
  Start(WritePath);
  struct Case {
    std::string_view version;
    std::string_view fields;
    bool stays_open;
    std::string_view connection_field;
  };
  const Case cases[] = {
      {"HTTP/1.1", "", true, ""},
      {"HTTP/1.1", "Connection: close\r\n", false, "close"},
      {"HTTP/1.0", "", false, "close"},
      {"HTTP/1.0", "Connection: keep-alive\r\n", true, "keep-alive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::string(c.fields));
    RawHttpClient client = Connect();
    ASSERT_TRUE(client.Send(Get("/one", c.version, c.fields)).has_value());
    RawResponse first = client.ReadResponse().value();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "/one");
    EXPECT_EQ(first.headers.Value("Connection"), c.connection_field);
    if (c.stays_open) {
      ASSERT_TRUE(client.Send(Get("/two", c.version, c.fields)).has_value());
      EXPECT_EQ(client.ReadResponse().value().body, "/two");
    } else {
      EXPECT_TRUE(client.ServerClosed());
    }
  }
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  Start(WritePath);
  RawHttpClient client = Connect();
  ASSERT_TRUE(client.Send(Get("/first") + Get("/second")).has_value());
  EXPECT_EQ(client.ReadResponse().value().body, "/first");
  EXPECT_EQ(client.ReadResponse().value().body, "/second");
}

TEST_F(ServerTest, HandlerSeesTheRequestTargetTakenApart) {
  Start();
  struct Case {
    std::string_view target;
    std::string_view path;
    std::string_view raw_path;
    std::string_view raw_query;
  };
  const Case cases[] = {
      {"/captures/7", "/captures/7", "", ""},
      {"/captures/%37", "/captures/7", "/captures/%37", ""},
      {"/a%20b?x=1&y=%20", "/a b", "", "x=1&y=%20"},
      {"/a%2Fb?", "/a/b", "/a%2Fb", ""},
      {"http://example.com/new/capture?q", "/new/capture", "", "q"},
      {"http://example.com", "/", "", ""},
      // The query is the handler's to read, a bad escape and all; bytes a
      // client should have escaped still name the path they spell.
      {"/a?q=%zz&r={|}", "/a", "", "q=%zz&r={|}"},
      {"/caf\xc3\xa9", "/caf\xc3\xa9", "/caf\xc3\xa9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Exchange(Get(c.target)).status, 200);
    Request seen = LastRequest();
    EXPECT_EQ(seen.target(), c.target);
    EXPECT_EQ(seen.path, c.path);
    EXPECT_EQ(seen.raw_path, c.raw_path);
    EXPECT_EQ(seen.raw_query, c.raw_query);
  }
}

TEST_F(ServerTest, HandlerSeesMethodVersionFieldsAndBody) {
  Start();
  Exchange(
      "POST /new/capture HTTP/1.0\r\nHost: test\r\nX-Twice: a\r\nx-twice: b\r\n"
      "Content-Length: 9\r\n\r\nname=fine");
  Request seen = LastRequest();
  EXPECT_EQ(seen.method_string(), "POST");
  EXPECT_EQ(seen.version(), 10);
  EXPECT_EQ(seen["host"], "test");
  EXPECT_EQ(seen["X-TWICE"], "a");
  EXPECT_EQ(seen.body(), "name=fine");
}

TEST_F(ServerTest, ChunkedBodyReachesTheHandlerAndTheConnectionGoesOn) {
  Start(WritePath);
  RawHttpClient client = Connect();
  ASSERT_TRUE(client
                  .Send("POST /chunked HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "5;note=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n")
                  .has_value());
  EXPECT_EQ(client.ReadResponse().value().status, 200);
  EXPECT_EQ(LastRequest().body(), "hello world");
  ASSERT_TRUE(client.Send(Get("/next")).has_value());
  EXPECT_EQ(client.ReadResponse().value().body, "/next");
}

TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBodyIsRead) {
  Start();
  RawHttpClient client = Connect();
  ASSERT_TRUE(client
                  .Send("PUT /upload HTTP/1.1\r\nHost: test\r\nExpect: 100-continue\r\n"
                        "Content-Length: 5\r\n\r\n")
                  .has_value());
  EXPECT_EQ(client.ReadResponse().value().status, 100);
  ASSERT_TRUE(client.Send("hello").has_value());
  EXPECT_EQ(client.ReadResponse().value().status, 200);
  EXPECT_EQ(LastRequest().body(), "hello");
}

TEST_F(ServerTest, BodiesOverTheLimitAreAnswered413WithoutReachingTheHandler) {
  Router router;
  auto write_body_size = [](Response& w, Request& r) {
    w.body().append(r.path + " " + std::to_string(r.body().size()));
  };
  ASSERT_TRUE(router.Handle("POST", "/form", AnswerAtOnce(write_body_size), kMaxFormBodyBytes));
  ASSERT_TRUE(router.Handle("POST", "/big", AnswerAtOnce(write_body_size)));
  Start(std::move(router));
  auto post = [](std::string_view path, size_t length, std::string_view fields = "") {
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: test\r\n" + std::string(fields) +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  auto chunked = [](std::string_view path, size_t length) {
    return "POST " + std::string(path) +
           " HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(length, 1 << 14);
  };
  struct Case {
    std::string name;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"form at its limit", post("/form", kMaxFormBodyBytes) + std::string(kMaxFormBodyBytes, 'f'),
       200},
      {"form over, announced", post("/form", kMaxFormBodyBytes + 1), 413},
      {"form over, expecting 100-continue",
       post("/form", kMaxFormBodyBytes + 1, "Expect: 100-continue\r\n"), 413},
      {"form over, in chunks", chunked("/form", kMaxFormBodyBytes + 1), 413},
      {"default at its limit", post("/big", kBodyLimit) + std::string(kBodyLimit, 'b'), 200},
      {"default over, announced", post("/big", kBodyLimit + 1), 413},
      {"default in chunks up to the limit", chunked("/big", kBodyLimit), 200},
      {"default over, in chunks", chunked("/big", kBodyLimit + 1), 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpClient client = Connect();
    ASSERT_TRUE(client.Send(c.bytes).has_value());
    RawResponse response = client.ReadResponse().value();
    EXPECT_EQ(response.status, c.status);  // no 100 Continue first
    if (c.status == 413) {
      EXPECT_EQ(response.reason, "Content Too Large");  // Beast's phrase is older
      EXPECT_EQ(response.body, "413 Content Too Large\n");
      EXPECT_EQ(response.headers.Value("Connection"), "close");
      EXPECT_TRUE(client.ServerClosed());
    } else {
      EXPECT_EQ(response.body.substr(response.body.find(' ') + 1),
                std::to_string(c.name.starts_with("form") ? kMaxFormBodyBytes : kBodyLimit));
    }
  }
}

TEST_F(ServerTest, RefusesMalformedRequestsAndCloses) {
  Start();
  struct Case {
    std::string name;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"bad escape in the path", Get("/a%zz"), 400},
      {"absolute form with a bad authority", Get("http://exa mple/"), 400},
      {"absolute form without an authority", Get("mailto:x"), 400},
      {"not a request line", "HELLO THERE\r\n\r\n", 400},
      {"relative target", Get("captures/7"), 400},
      {"broken chunk", "POST / HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       400},
      {"header block over 64 KiB",
       Get("/", "HTTP/1.1", "X-Big: " + std::string(65536, 'a') + "\r\n"), 431},
      {"version other than 1.0 and 1.1", Get("/", "HTTP/2.0"), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpClient client = Connect();
    ASSERT_TRUE(client.Send(c.bytes).has_value());
    RawResponse response = client.ReadResponse().value();
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body.substr(0, 4), std::to_string(c.status) + " ");
    EXPECT_EQ(response.headers.Value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(client.ServerClosed());
  }
}

TEST_F(ServerTest, TransferCodingsOtherThanOneFinalChunkedAreRefused) {
  Start([](Response& w, const Request& r) { w.body().append(r.path + " " + r.body()); });
  struct Case {
    std::string_view codings;
    int status;
  };
  const Case cases[] = {
      {"gzip", 400},
      {"chunked, gzip", 400},
      {"identity", 400},
      {"", 400},
      {"chunked, chunked", 400},
      {"chunked,chunked", 400},
      {"gzip, chunked", 501},
      {"identity, chunked", 501},
      {"Chunked", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codings);
    RawHttpClient client = Connect();
    // Read as having no body, the chunks would pass for the next request.
    ASSERT_TRUE(client
                    .Send("POST /post HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: " +
                          std::string(c.codings) + "\r\n\r\n" + Chunked(3, 3) + Get("/smuggled"))
                    .has_value());
    RawResponse response = client.ReadResponse().value();
    EXPECT_EQ(response.status, c.status);
    if (c.status != 200) {
      EXPECT_TRUE(client.ServerClosed());
      EXPECT_NE(LastRequest().path, "/smuggled");
    } else {
      EXPECT_EQ(response.body, "/post ccc");
      EXPECT_EQ(client.ReadResponse().value().body, "/smuggled ");
    }
  }
}

TEST_F(ServerTest, TransferEncodingOnHttp10IsServedThenTheConnectionCloses) {
  Start([](Response& w, const Request& r) { w.body().append(r.path + " " + r.body()); });
  RawHttpClient client = Connect();
  ASSERT_TRUE(client
                  .Send("POST /post HTTP/1.0\r\nConnection: keep-alive\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n" +
                        Chunked(3, 3) + Get("/smuggled", "HTTP/1.0"))
                  .has_value());
  RawResponse response = client.ReadResponse().value();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "/post ccc");
  EXPECT_EQ(response.headers.Value("Connection"), "close");
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(ServerTest, Http11NeedsExactlyOneHost) {
  Start(WritePath);
  struct Case {
    std::string_view name;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"no Host", "GET /a HTTP/1.1\r\n\r\n", 400},
      {"two Hosts", "GET /a HTTP/1.1\r\nHost: test\r\nHost: other\r\n\r\n", 400},
      {"one Host", Get("/a"), 200},
      {"HTTP/1.0 without Host", "GET /a HTTP/1.0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exchange(c.bytes).status, c.status);
  }
}

TEST_F(ServerTest, EmptyLinesBeforeARequestLineAreSkipped) {
  Start(WritePath);
  RawHttpClient client = Connect();
  ASSERT_TRUE(client.Send("\r\n" + Get("/first")).has_value());
  EXPECT_EQ(client.ReadResponse().value().body, "/first");
  // A stray CRLF after a body, in the same packet as the next request...
  ASSERT_TRUE(client
                  .Send("POST /post HTTP/1.1\r\nHost: test\r\nContent-Length: 5\r\n\r\n"
                        "hello\r\n" +
                        Get("/second"))
                  .has_value());
  EXPECT_EQ(client.ReadResponse().value().body, "/post");
  EXPECT_EQ(client.ReadResponse().value().body, "/second");
  // ...and on its own.
  ASSERT_TRUE(client.Send("\r\n").has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(client.Send(Get("/third")).has_value());
  EXPECT_EQ(client.ReadResponse().value().body, "/third");
}

TEST_F(ServerTest, AcceptsHeaderBlocksJustUnderTheLimit) {
  Start();
  std::string fields = "X-Big: " + std::string(60 * 1024, 'a') + "\r\n";
  EXPECT_EQ(Exchange(Get("/", "HTTP/1.1", fields)).status, 200);
}

TEST_F(ServerTest, FillsInTheResponseDefaults) {
  struct Case {
    std::string name;
    Respond respond;
    int status;
    std::optional<std::string> content_type;
    std::optional<std::string> content_length;
    std::string_view body;
  };
  const std::string page = "<!DOCTYPE html><html><body>scores</body></html>";
  const std::vector<Case> cases = {
      {"html body", [&](Response& w, const Request&) { w.body().append(page); }, 200,
       "text/html; charset=utf-8", std::to_string(page.size()), page},
      {"text body", [](Response& w, const Request&) { w.body().append("Up and running!"); }, 200,
       "text/plain; charset=utf-8", "15", "Up and running!"},
      {"nothing written", [](Response&, const Request&) {}, 200, std::nullopt, "0", ""},
      {"own content type",
       [](Response& w, const Request&) {
         w.set("Content-Type", "application/json");
         w.body().append("{}");
       },
       200, "application/json", "2", "{}"},
      {"status only", [](Response& w, const Request&) { w.result(404); }, 404, std::nullopt, "0",
       ""},
      {"wrong length of its own",
       [](Response& w, const Request&) {
         w.set("Content-Length", "99");
         w.body().append("abc");
       },
       200, "text/plain; charset=utf-8", "3", "abc"},
      {"no content",
       [](Response& w, const Request&) {
         w.result(204);
         w.body().append("dropped");
       },
       204, std::nullopt, std::nullopt, ""},
      {"not modified",
       [](Response& w, const Request&) {
         w.set("Content-Length", "1234");
         w.result(304);
       },
       304, std::nullopt, "1234", ""},
  };
  Start([&](Response& w, const Request& r) { cases[std::stoul(r.path.substr(1))].respond(w, r); });
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    RawResponse response = Exchange(Get("/" + std::to_string(i)));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.headers.Get("Content-Type"), c.content_type);
    EXPECT_EQ(response.headers.Get("Content-Length"), c.content_length);
    EXPECT_EQ(response.body, c.body);
    auto date = ParseHttpDate(response.headers.Value("Date"));
    ASSERT_TRUE(date.has_value()) << response.headers.Value("Date");
    EXPECT_LT(std::abs(TimePoint::Now().seconds - date->seconds), 60);
  }
}

TEST_F(ServerTest, HeaderFieldsCannotSplitTheResponse) {
  Start([](Response& w, const Request&) { w.set("Location", "/x\r\nSet-Cookie: stolen=1"); });
  RawResponse response = Exchange(Get("/"));
  EXPECT_EQ(response.headers.Value("Location"), "/x  Set-Cookie: stolen=1");
  EXPECT_FALSE(response.headers.Has("Set-Cookie"));
}

TEST_F(ServerTest, HeadAnnouncesTheLengthButSendsNoBody) {
  Start([](Response& w, const Request&) { w.body().append("hello"); });
  RawHttpClient client = Connect();
  ASSERT_TRUE(client.Send("HEAD / HTTP/1.1\r\nHost: test\r\n\r\n").has_value());
  RawResponse head = client.ReadResponse(/*head_request=*/true).value();
  EXPECT_EQ(head.headers.Value("Content-Length"), "5");
  EXPECT_EQ(head.headers.Value("Content-Type"), "text/plain; charset=utf-8");
  // Had the HEAD response carried the body, this would read it as a status line.
  ASSERT_TRUE(client.Send(Get("/")).has_value());
  RawResponse get = client.ReadResponse().value();
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "hello");
}

// `gzip` decompressed; "not gzip" when it is no whole gzip stream.
std::string Gunzip(std::string_view gzip) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "inflateInit2 failed";
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return result == Z_STREAM_END && stream.avail_in == 0 ? out : "not gzip";
}

TEST_F(ServerTest, TextAnswersGoGzipCompressedToClientsThatTakeIt) {
  const std::string page =
      "<!DOCTYPE html><html><body>" + std::string(4000, 's') + "</body></html>";
  Start([&](Response& w, const Request& r) {
    if (r.path == "/part") w.result(206);
    if (r.path == "/png") w.set("Content-Type", "image/png");
    w.set("ETag", "\"v1\"");
    w.body() = r.path == "/small" ? std::string(page, 0, 100) : page;
  });
  struct Case {
    std::string target;
    std::string accept_encoding;
    bool compressed;
  };
  const Case cases[] = {
      {"/", "gzip, deflate, br", true}, {"/", "br;q=1, *;q=0.5", true},
      {"/", "gzip;q=0", false},         {"/", "*;q=0.5, gzip;q=0.000", false},
      {"/", "identity", false},         {"/small", "gzip", false},  // under a kilobyte
      {"/png", "gzip", false},                                      // not text
      {"/part", "gzip", false},  // a part of the uncompressed bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.accept_encoding);
    const std::string fields = "Accept-Encoding: " + c.accept_encoding + "\r\n";
    RawResponse get = Exchange(Get(c.target, "HTTP/1.1", fields));
    EXPECT_EQ(get.headers.Value("Content-Length"), std::to_string(get.body.size()));
    if (!c.compressed) {
      EXPECT_FALSE(get.headers.Has("Content-Encoding"));
      EXPECT_EQ(get.headers.Value("ETag"), "\"v1\"");
      continue;
    }
    EXPECT_EQ(get.headers.Value("Content-Encoding"), "gzip");
    EXPECT_EQ(get.headers.Value("Vary"), "Accept-Encoding");
    EXPECT_EQ(get.headers.Value("ETag"), "\"v1-gz\"");
    EXPECT_LT(get.body.size(), page.size() / 4);
    EXPECT_EQ(Gunzip(get.body), page);

    // The tag comes back as its maker gave it.
    Exchange(Get("/", "HTTP/1.1", "If-None-Match: W/\"v0\", \"v1-gz\"\r\n"));
    EXPECT_EQ(LastRequest()[boost::beast::http::field::if_none_match], "W/\"v0\", \"v1\"");

    // HEAD: the same fields, no body.
    RawHttpClient client = Connect();
    ASSERT_TRUE(client.Send("HEAD / HTTP/1.1\r\nHost: test\r\n" + fields + "\r\n").has_value());
    RawResponse head = client.ReadResponse(/*head_request=*/true).value();
    EXPECT_EQ(head.headers.Value("Content-Encoding"), "gzip");
    EXPECT_EQ(head.headers.Value("Content-Length"), get.headers.Value("Content-Length"));
    EXPECT_EQ(head.body, "");
  }
}

TEST_F(ServerTest, WorkOnThePoolIsCappedAndDoesNotDelayOtherConnections) {
  constexpr int kCap = static_cast<int>(kPoolThreads);
  constexpr int kBlocked = kCap + 16;
  Gate gate;
  Router router;
  ASSERT_TRUE(router.Handle("GET", "/block", BlockOnPool(gate)).has_value());
  ASSERT_TRUE(router
                  .Handle("GET", "/quick",
                          AnswerAtOnce([](Response& w, Request&) { w.body().append("quick"); }))
                  .has_value());
  Start(std::move(router));
  std::vector<RawHttpClient> blocked;
  for (int i = 0; i < kBlocked; ++i) {
    blocked.push_back(Connect());
    ASSERT_TRUE(blocked.back().Send(Get("/block")).has_value());
  }
  // As many as the cap run at the same time, the rest wait their turn...
  EXPECT_TRUE(gate.WaitForArrivals(kCap));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(gate.arrived(), kCap);
  // ...and yet another connection is answered while they wait.
  EXPECT_EQ(Exchange(Get("/quick")).body, "quick");
  gate.Open();
  for (auto& client : blocked) EXPECT_EQ(client.ReadResponse().value().body, "released");
}

TEST_F(ServerTest, IdleConnectionsDoNotHoldUpRequests) {
  Start(WritePath);
  std::vector<RawHttpClient> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(Connect());
    if (i % 2 == 1) {
      ASSERT_TRUE(idle.back().Send("GET /late HTTP/1.1\r\nHost:").has_value());
    }
  }
  EXPECT_EQ(Exchange(Get("/now")).body, "/now");
  // A half-sent request is still served once the rest comes.
  ASSERT_TRUE(idle.back().Send(" test\r\n\r\n").has_value());
  EXPECT_EQ(idle.back().ReadResponse().value().body, "/late");
}

TEST_F(ServerTest, ClientsThatVanishDoNotStopTheServer) {
  Gate gate;
  Start([&](Response& w, const Request& r) {
    if (r.path == "/block") {
      gate.Arrive();
      gate.Wait();
      w.body().append(std::string(4 << 20, 'x'));  // more than a socket buffer holds
    }
  });
  // Gone while its handler runs: the response goes to a dead socket.
  RawHttpClient waiting = Connect();
  ASSERT_TRUE(waiting.Send(Get("/block")).has_value());
  ASSERT_TRUE(gate.WaitForArrivals(1));
  waiting.Close(/*reset=*/true);
  gate.Open();
  // Gone halfway through a header block, and halfway through a body.
  RawHttpClient half_head = Connect();
  ASSERT_TRUE(half_head.Send("GET / HTTP/1.1\r\nHo").has_value());
  half_head.Close();
  RawHttpClient half_body = Connect();
  ASSERT_TRUE(
      half_body.Send("POST / HTTP/1.1\r\nHost: test\r\nContent-Length: 100\r\n\r\n0123456789")
          .has_value());
  half_body.Close(/*reset=*/true);

  EXPECT_EQ(Exchange(Get("/")).status, 200);
}

TEST_F(ServerTest, HandlerThatThrowsGetsA500AndAClosedConnection) {
  Start([](Response& w, const Request& r) {
    if (r.path == "/throw") throw std::runtime_error("bug");
    w.body().append("fine");
  });
  RawHttpClient client = Connect();
  ASSERT_TRUE(client.Send(Get("/throw")).has_value());
  EXPECT_EQ(client.ReadResponse().value().status, 500);
  EXPECT_TRUE(client.ServerClosed());
  EXPECT_EQ(Exchange(Get("/")).body, "fine");
}

// Time-outs short enough for tests; the idle one well apart from the others.
ServerLimits QuickLimits() {
  using std::chrono::milliseconds;
  return {.header_timeout = milliseconds(150),
          .idle_timeout = milliseconds(2000),
          .body_stall_timeout = milliseconds(150),
          .send_stall_timeout = milliseconds(150),
          .close_timeout = milliseconds(150)};
}

TEST_F(ServerTest, StalledConnectionsAreClosedAfterTheirTimeOut) {
  ServerLimits limits = QuickLimits();
  limits.idle_timeout = std::chrono::milliseconds(150);
  Start(WritePath, "127.0.0.1:0", limits);
  struct Case {
    std::string name;
    std::string answered;  // requests answered before the stall
    std::string stall;     // what the client sends, then nothing more
  };
  const Case cases[] = {
      {"nothing sent on a new connection", "", ""},
      {"half-sent header", "", "GET / HTTP/1.1\r\nHo"},
      {"idle keep-alive connection", Get("/one"), ""},
      {"half-sent header after a request", Get("/one"), "GET / HTTP/1.1\r\nHo"},
      {"half-sent body", "",
       "POST / HTTP/1.1\r\nHost: test\r\nContent-Length: 100\r\n\r\n0123456789"},
      {"half-sent chunked body", "",
       "POST / HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"},
      {"client that never closes after Connection: close",
       Get("/one", "HTTP/1.1", "Connection: close\r\n"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpClient client = Connect();
    if (!c.answered.empty()) {
      ASSERT_TRUE(client.Send(c.answered).has_value());
      EXPECT_EQ(client.ReadResponse().value().body, "/one");
    }
    if (!c.stall.empty()) {
      ASSERT_TRUE(client.Send(c.stall).has_value());
    }
    EXPECT_TRUE(client.ServerClosed());
  }
}

TEST_F(ServerTest, AHeaderHasItsTimeOutFromItsFirstByteNotFromTheIdleStart) {
  Start(WritePath, "127.0.0.1:0", QuickLimits());
  RawHttpClient client = Connect();
  ASSERT_TRUE(client.Send(Get("/one")).has_value());
  EXPECT_EQ(client.ReadResponse().value().body, "/one");
  // Idle for longer than a header may take, well within the idle time-out.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  ASSERT_TRUE(client.Send(Get("/two")).has_value());
  EXPECT_EQ(client.ReadResponse().value().body, "/two");
}

TEST_F(ServerTest, AClientThatStopsReadingItsResponseLosesTheConnection) {
  ServerLimits limits = QuickLimits();
  limits.max_connections = 1;
  const std::string big(32 << 20, 'x');  // far more than the socket buffers hold
  Start(
      [&](Response& w, const Request& r) {
        w.body().append(r.path == "/big" ? std::string_view(big) : std::string_view("small"));
      },
      "127.0.0.1:0", limits);
  RawHttpClient stalled = Connect();
  ASSERT_TRUE(stalled.Send(Get("/big")).has_value());
  // The only connection slot comes free when the stalled one is dropped.
  EXPECT_EQ(Exchange(Get("/small")).body, "small");
  EXPECT_FALSE(stalled.ReadResponse().has_value());
}

TEST_F(ServerTest, PastTheConnectionCapTheServerWaitsForAConnectionToEnd) {
  ServerLimits limits;
  limits.max_connections = 2;
  Gate served;
  Start(
      [&](Response& w, const Request& r) {
        served.Arrive();
        w.body().append(r.path);
      },
      "127.0.0.1:0", limits);
  std::vector<RawHttpClient> open;
  for (int i = 0; i < 2; ++i) {
    open.push_back(Connect());
    ASSERT_TRUE(open.back().Send(Get("/open")).has_value());
    EXPECT_EQ(open.back().ReadResponse().value().body, "/open");
  }
  RawHttpClient waiting = Connect();  // queued by the system, not accepted
  ASSERT_TRUE(waiting.Send(Get("/waiting")).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(served.arrived(), 2);
  open.front().Close();
  EXPECT_EQ(waiting.ReadResponse().value().body, "/waiting");
  // The open connection still works, and the freed slot is taken again.
  ASSERT_TRUE(open.back().Send(Get("/again")).has_value());
  EXPECT_EQ(open.back().ReadResponse().value().body, "/again");
}

std::string PostHead(size_t length, std::string_view fields = "") {
  return "POST /post HTTP/1.1\r\nHost: test\r\n" + std::string(fields) +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST_F(ServerTest, BodiesThatFindNoRoomInTheSharedMemoryAreAnswered503) {
  ServerLimits limits;
  limits.max_body_bytes_in_memory = 1000;
  limits.body_bytes_kept_for_small_bodies = 0;
  Start(WritePath, "127.0.0.1:0", limits);
  // One body holds 600 of the 1000 bytes while it arrives; its 100 Continue
  // comes once the server has taken them.
  RawHttpClient holding = Connect();
  ASSERT_TRUE(holding.Send(PostHead(600, "Expect: 100-continue\r\n")).has_value());
  EXPECT_EQ(holding.ReadResponse().value().status, 100);
  ASSERT_TRUE(holding.Send(std::string(100, 'h')).has_value());
  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"announced length", PostHead(600) + std::string(600, 'b')},
      {"announced length, expecting 100-continue", PostHead(600, "Expect: 100-continue\r\n")},
      {"chunks", "POST /chunks HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     Chunked(2000, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpClient client = Connect();
    ASSERT_TRUE(client.Send(c.bytes).has_value());
    RawResponse response = client.ReadResponse().value();
    EXPECT_EQ(response.status, 503);  // no 100 Continue first
    EXPECT_EQ(response.headers.Value("Retry-After"), "5");
    EXPECT_EQ(response.headers.Value("Connection"), "close");
    EXPECT_TRUE(client.ServerClosed());
  }
  EXPECT_EQ(LastRequest().path, "");  // no handler saw any of them
  // The held body still arrives whole, and its memory is free again after.
  ASSERT_TRUE(holding.Send(std::string(500, 'h')).has_value());
  EXPECT_EQ(holding.ReadResponse().value().status, 200);
  EXPECT_EQ(LastRequest().body(), std::string(600, 'h'));
  EXPECT_EQ(Exchange(PostHead(900) + std::string(900, 'b')).status, 200);
  EXPECT_EQ(LastRequest().body().size(), 900);
}

TEST_F(ServerTest, SmallBodiesFindRoomHoweverManyLargeOnesAreHeld) {
  ServerLimits limits;
  limits.max_body_bytes_in_memory = 1000;
  limits.body_bytes_kept_for_small_bodies = 200;
  limits.small_body_bytes = 100;
  Start(WritePath, "127.0.0.1:0", limits);
  // Large bodies take what they may: 800 bytes, leaving the 200 kept.
  std::vector<RawHttpClient> holding;
  for (int i = 0; i < 4; ++i) {
    holding.push_back(Connect());
    ASSERT_TRUE(holding.back().Send(PostHead(200, "Expect: 100-continue\r\n")).has_value());
    EXPECT_EQ(holding.back().ReadResponse().value().status, 100);
  }
  EXPECT_EQ(Exchange(PostHead(101) + std::string(101, 'l')).status, 503);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Exchange(PostHead(100) + std::string(100, 's')).status, 200) << i;
  }
}

std::string ChunkedHead(std::string_view target = "/chunks") {
  return "POST " + std::string(target) +
         " HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n";
}

// Waits until `condition` holds; false after kPatience.
template <typename Condition>
bool Eventually(const Condition& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(ServerTest, ChunkFramingOverItsCapIsAnswered400WhileTheRestIsNotRead) {
  Start(WritePath);
  const std::string over(kMaxChunkFramingBytes, 'a');
  const std::string under(kMaxChunkFramingBytes - 100, 'a');
  struct Case {
    std::string name;
    std::string bytes;
    int status;
  };
  // The framing over the cap is followed by far more than the server reads.
  const std::string flood(1 << 20, 'a');
  const Case cases[] = {
      {"extension without a line end", ChunkedHead() + "1;" + flood, 400},
      {"size with leading zeros", ChunkedHead() + flood + "1\r\nx\r\n0\r\n\r\n", 400},
      {"trailer block", ChunkedHead() + "1\r\nx\r\n0\r\nX-T: " + over + "\r\n\r\n", 400},
      {"trailer without an end", ChunkedHead() + "0\r\nX-T: " + flood, 400},
      {"long extension under the cap", ChunkedHead() + "1;" + under + "\r\nx\r\n0\r\n\r\n", 200},
      {"leading zeros under the cap",
       ChunkedHead() + std::string(under.size(), '0') + "1\r\nx\r\n0\r\n\r\n", 200},
      {"trailer under the cap", ChunkedHead() + "1\r\nx\r\n0\r\nX-T: " + under + "\r\n\r\n", 200},
      {"a GET with a body",
       "GET /health HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n1;" + flood, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpClient client = Connect();
    // Sent from a thread of its own: the server stops reading part way.
    std::thread sending([&] { (void)client.Send(c.bytes); });
    auto response = client.ReadResponse();
    sending.join();
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, c.status);
    if (c.status == 400) {
      EXPECT_EQ(response->headers.Value("Connection"), "close");
    } else {
      EXPECT_EQ(LastRequest().body(), "x");
    }
  }
  // Given back once each exchange is over, which may be just after its answer.
  EXPECT_TRUE(Eventually([&] { return server_->load().body_bytes == 0; }));
}

TEST_F(ServerTest, ChunkFramingStillArrivingCountsInTheBodyMemory) {
  ServerLimits limits;
  limits.max_body_bytes_in_memory = 3000;
  limits.body_bytes_kept_for_small_bodies = 0;
  Start(WritePath, "127.0.0.1:0", limits);
  RawHttpClient held = Connect();
  ASSERT_TRUE(held.Send(ChunkedHead() + "1;" + std::string(2500, 'e')).has_value());
  EXPECT_TRUE(Eventually([&] { return server_->load().body_bytes >= 2500; }));
  // The extension's bytes leave too little room for another body.
  EXPECT_EQ(Exchange(PostHead(1000) + std::string(1000, 'b')).status, 503);
  ASSERT_TRUE(held.Send("\r\nx\r\n0\r\n\r\n").has_value());
  EXPECT_EQ(held.ReadResponse().value().status, 200);
  EXPECT_TRUE(Eventually([&] { return server_->load().body_bytes == 0; }));
}

TEST_F(ServerTest, OneNetworkCannotTakeMoreThanItsShareOfTheBodyMemory) {
  ServerLimits limits;
  limits.max_body_bytes_in_memory = 1000;
  limits.body_bytes_kept_for_small_bodies = 0;
  limits.max_body_bytes_per_network = 400;
  Start(WritePath, "127.0.0.1:0", limits);
  auto hold = [&](std::string_view from) {
    RawHttpClient client = RawHttpClient::Connect("127.0.0.1", server_->port(), from).value();
    EXPECT_TRUE(client.Send(PostHead(200, "Expect: 100-continue\r\n")).has_value());
    EXPECT_EQ(client.ReadResponse().value().status, 100) << from;
    return client;
  };
  auto post_from = [&](std::string_view from) {
    RawHttpClient client = RawHttpClient::Connect("127.0.0.1", server_->port(), from).value();
    EXPECT_TRUE(client.Send(PostHead(200) + std::string(200, 'b')).has_value());
    return client.ReadResponse().value();
  };
  // Two addresses of 127.1.0.0/24 hold its whole share...
  RawHttpClient first = hold("127.1.0.1");
  RawHttpClient second = hold("127.1.0.2");
  RawResponse refused = post_from("127.1.0.3");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.headers.Value("Retry-After"), "5");
  // ...while other networks find the room left.
  EXPECT_EQ(post_from("127.1.1.1").status, 200);
  EXPECT_EQ(post_from("127.0.0.1").status, 200);
  // The share comes back with the bodies.
  ASSERT_TRUE(first.Send(std::string(200, 'h')).has_value());
  EXPECT_EQ(first.ReadResponse().value().status, 200);
  EXPECT_EQ(post_from("127.1.0.3").status, 200);
}

TEST_F(ServerTest, ABodysMemoryIsFreeOnceItsHandlerHasRunThoughTheClientReadsSlowly) {
  ServerLimits limits;
  limits.max_body_bytes_in_memory = 1000;
  limits.body_bytes_kept_for_small_bodies = 0;
  const std::string big(32 << 20, 'x');  // far more than the socket buffers hold
  Gate answered;
  Start(
      [&](Response& w, const Request& r) {
        w.body().append(r.path == "/big" ? std::string_view(big) : std::string_view(r.body()));
        answered.Arrive();
      },
      "127.0.0.1:0", limits);
  RawHttpClient unread = Connect();
  ASSERT_TRUE(unread
                  .Send("POST /big HTTP/1.1\r\nHost: test\r\nContent-Length: 600\r\n\r\n" +
                        std::string(600, 'b'))
                  .has_value());
  ASSERT_TRUE(answered.WaitForArrivals(1));
  // The memory goes back right after the handler returns, well within this.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawResponse next = Exchange(PostHead(600) + std::string(600, 'n'));
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, std::string(600, 'n'));
}

TEST_F(ServerTest, ABodyThatTricklesLosesItsConnectionThoughNoPauseIsLong) {
  ServerLimits limits = QuickLimits();
  limits.min_body_bytes_per_second = 100;
  Start(WritePath, "127.0.0.1:0", limits);
  RawHttpClient trickling = Connect();
  ASSERT_TRUE(trickling.Send(PostHead(1000)).has_value());
  // A byte every 100 ms, within the 150 ms stall time-out, but ten bytes a
  // second: the 150 ms plus 10 ms earned per byte run out in a fraction of a second.
  int sent = 0;
  while (sent < 50 && trickling.Send("x").has_value()) {
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(sent, 50);
  // A body sent at once is well within its time.
  EXPECT_EQ(Exchange(PostHead(1000) + std::string(1000, 'b')).status, 200);
}

TEST_F(ServerTest, ResponsesNotTakenByTheirClientsHoldOffOtherHandlersUpToTheirCap) {
  ServerLimits limits;
  limits.max_response_bytes_in_memory = 1 << 20;
  limits.response_memory_wait = std::chrono::milliseconds(1500);
  const std::string big(32 << 20, 'x');  // far more than the socket buffers hold
  Gate big_served;
  Gate small_served;
  Start(
      [&](Response& w, const Request& r) {
        (r.path == "/big" ? big_served : small_served).Arrive();
        w.body().append(r.path == "/big" ? std::string_view(big) : std::string_view("small"));
      },
      "127.0.0.1:0", limits);
  RawHttpClient unread = Connect();
  ASSERT_TRUE(unread.Send(Get("/big")).has_value());
  ASSERT_TRUE(big_served.WaitForArrivals(1));
  // While the big response waits for its client, another request waits for
  // room, and is turned away once its wait is over...
  RawHttpClient refused = Connect();
  ASSERT_TRUE(refused.Send(Get("/small")).has_value());
  RawResponse response = refused.ReadResponse().value();
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.headers.Value("Retry-After"), "5");
  EXPECT_EQ(small_served.arrived(), 0);
  // ...while one that comes before then is served as soon as the client
  // takes the big response.
  RawHttpClient waiting = Connect();
  ASSERT_TRUE(waiting.Send(Get("/small")).has_value());
  EXPECT_EQ(unread.ReadResponse().value().body.size(), big.size());
  EXPECT_EQ(waiting.ReadResponse().value().body, "small");
}

TEST_F(ServerTest, AShutdownAnswers503ToRequestsWaitingForAStoppedPool) {
  constexpr int kCap = static_cast<int>(kPoolThreads);
  constexpr int kQueued = 8;
  Gate gate;
  Router router;
  ASSERT_TRUE(router.Handle("GET", "/block", BlockOnPool(gate)).has_value());
  Start(std::move(router));
  std::vector<RawHttpClient> running;
  for (int i = 0; i < kCap; ++i) {
    running.push_back(Connect());
    ASSERT_TRUE(running.back().Send(Get("/block")).has_value());
  }
  ASSERT_TRUE(gate.WaitForArrivals(kCap));
  std::vector<RawHttpClient> queued;
  for (int i = 0; i < kQueued; ++i) {
    queued.push_back(Connect());
    ASSERT_TRUE(queued.back().Send(Get("/block")).has_value());
  }
  // Accepted, and their requests read, before the shutdown closes the listener.
  ASSERT_TRUE(Eventually([&] { return server_->load().connections == kCap + kQueued; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pool_.Stop();
  server_->Shutdown();
  // Answered while the running work still holds every thread of the pool.
  for (auto& client : queued) {
    RawResponse response = client.ReadResponse().value();
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.headers.Value("Retry-After"), "5");
  }
  EXPECT_EQ(gate.arrived(), kCap);
  gate.Open();
  for (auto& client : running) EXPECT_EQ(client.ReadResponse().value().body, "released");
}

TEST_F(ServerTest, AShutdownAnswers503ToARequestWaitingForResponseRoom) {
  ServerLimits limits;
  limits.max_response_bytes_in_memory = 1 << 20;
  limits.response_memory_wait = std::chrono::minutes(1);  // longer than the client waits
  const std::string big(32 << 20, 'x');                   // far more than the socket buffers hold
  Gate big_served;
  Start(
      [&](Response& w, const Request& r) {
        w.body().append(r.path == "/big" ? std::string_view(big) : std::string_view("small"));
        if (r.path == "/big") big_served.Arrive();
      },
      "127.0.0.1:0", limits);
  RawHttpClient unread = Connect();
  ASSERT_TRUE(unread.Send(Get("/big")).has_value());
  ASSERT_TRUE(big_served.WaitForArrivals(1));
  RawHttpClient waiting = Connect();
  ASSERT_TRUE(waiting.Send(Get("/small")).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server_->Shutdown();
  auto response = waiting.ReadResponse();
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->status, 503);
}

TEST(ConnectionCapTest, LeavesHalfTheFileLimitToTheRest) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct Case {
    rlim_t soft;
    size_t cap;
  };
  const Case cases[] = {
      {1024, 512},
      {101, 50},
      {1, 1},
      {2 * kMaxConnections + 2, kMaxConnections},
  };
  for (const auto& c : cases) {
    if (c.soft > saved.rlim_max) continue;
    SCOPED_TRACE(c.soft);
    rlimit lowered = saved;
    lowered.rlim_cur = c.soft;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(ConnectionCapForFileLimit(), c.cap);
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

bool Ipv6LoopbackAvailable() {
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

TEST_F(ServerTest, AnEmptyHostListensOnIpv4AndIpv6) {
  Start(WritePath, ":0");
  RawHttpClient v4 = Connect("127.0.0.1");
  ASSERT_TRUE(v4.Send(Get("/v4")).has_value());
  EXPECT_EQ(v4.ReadResponse().value().body, "/v4");
  if (!Ipv6LoopbackAvailable()) GTEST_SKIP() << "no IPv6 loopback here";
  RawHttpClient v6 = Connect("::1");
  ASSERT_TRUE(v6.Send(Get("/v6")).has_value());
  EXPECT_EQ(v6.ReadResponse().value().body, "/v6");
}

TEST_F(ServerTest, ListenFailsOnAnAddressInUseOrMalformed) {
  Start();
  std::string taken = "127.0.0.1:" + std::to_string(server_->port());
  auto second = HttpServer::Listen(taken, AnswerAtOnce([](Response&, Request&) {}));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(), "listen tcp " + taken + ": bind: Address already in use");

  auto malformed = ListenAndServe("127.0.0.1", Router());
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().message(), "listen tcp 127.0.0.1: missing port in address");
}

TEST(HttpServerTest, StopBeforeServeMakesServeReturnAtOnce) {
  auto server = HttpServer::Listen("127.0.0.1:0", AnswerAtOnce([](Response&, Request&) {})).value();
  EXPECT_NE(server->port(), 0);
  server->Stop();
  EXPECT_TRUE(server->Serve().has_value());
}

}  // namespace
}  // namespace platform::http
