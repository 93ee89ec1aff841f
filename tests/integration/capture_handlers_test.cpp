// The capture handlers of the real binary over HTTP, with an in-process
// stand-in game server on loopback.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <future>

#include "platform/sqlite/connection.h"
#include "tests/integration/app_with_game_server.h"
#include "tools/gameserver_standin/standin.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using gameserver_standin::Behaviour;
using gameserver_standin::StandInOptions;
using testing_support::StartStandIn;
using Messages = std::map<std::string, std::string>;

constexpr std::string_view kHostMissing = "Host needs to be set";
constexpr std::string_view kPortMissing = "Port needs to be set";
constexpr std::string_view kNameLength = "Name needs to be between 5 and 50 characters long";
constexpr std::string_view kHtml = "text/html; charset=utf-8";
const Messages kAllThreeMessages = {
    {"host", std::string(kHostMissing)},
    {"port", std::string(kPortMissing)},
    {"name", std::string(kNameLength)},
};

// The probe waits one second for the game server's reply; a little less
// allows for the clock's grain.
constexpr auto kProbeTime = 900ms;

// `pairs` as an application/x-www-form-urlencoded text.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto escape = [](std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  };
  std::string encoded;
  for (const auto& [name, value] : pairs) {
    if (!encoded.empty()) encoded += '&';
    encoded += escape(name) + "=" + escape(value);
  }
  return encoded;
}

// `fields` as a multipart/form-data body with the boundary kBoundary.
constexpr std::string_view kBoundary = "form-boundary-7MA4YWxk";
std::string MultipartBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + name +
            "\"\r\n\r\n" + value + "\r\n";
  }
  return body + "--" + std::string(kBoundary) + "--\r\n";
}

// The markup of the form's field `field`: from its input to the next input
// or the end of the page. The error block of a field follows its input.
std::string_view FieldMarkup(std::string_view page, std::string_view field) {
  const size_t input = page.find("name=\"" + std::string(field) + "\"");
  if (input == std::string_view::npos) return {};
  const size_t next = page.find("<input", input);
  return page.substr(input, next == std::string_view::npos ? next : next - input);
}

// The text between the first `open` in `text` and the `close` that follows
// it; none when either is missing.
std::optional<std::string> Between(std::string_view text, std::string_view open,
                                   std::string_view close) {
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t end = text.find(close, start + open.size());
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(start + open.size(), end - start - open.size()));
}

// The message shown under each field of a form page, by field name.
Messages FieldMessages(std::string_view page) {
  Messages messages;
  for (std::string_view field : {"host", "port", "name"}) {
    std::string_view markup = FieldMarkup(page, field);
    const size_t error = markup.find("class=\"field-error\"");
    if (error == std::string_view::npos) continue;
    messages[std::string(field)] = Between(markup.substr(error), "<span>", "</span>").value_or("?");
  }
  return messages;
}

// The value the form page shows in field `field`, as escaped in the markup.
std::string FieldValue(std::string_view page, std::string_view field) {
  return Between(FieldMarkup(page, field), "value=\"", "\"").value_or("(no field)");
}

// Expects `lines` to be one handler error line whose err holds `err` and
// whose path is `path` (as logged, quoted when it must be).
void ExpectOneHandlerError(const std::vector<std::string>& lines, std::string_view err,
                           std::string_view path) {
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(" err="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(err), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" path=" + std::string(path))) << lines[0];
}

class CaptureHandlersTest : public AppWithGameServerTest {
 protected:
  std::string GamePort() const { return std::to_string(game_->port()); }

  // A form for the stand-in game server with `name`.
  std::string ValidForm(const std::string& name) const {
    return FormEncode({{"host", game_->host()}, {"port", GamePort()}, {"name", name}});
  }

  RawResponse Create(const std::string& name, HeaderList headers = {}) const {
    return app_.PostForm("/new/capture", ValidForm(name), std::move(headers));
  }

  // Runs `sql` with `texts` bound, on a connection of the test's own to the
  // binary's database, and returns the first column of each row.
  std::vector<int64_t> Query(std::string_view sql,
                             std::initializer_list<std::string_view> texts = {}) const {
    std::vector<int64_t> values;
    auto db = platform::sqlite::Connection::Open("file:" + app_.dir().database().string());
    if (!db) {
      ADD_FAILURE() << db.error().message();
      return values;
    }
    auto statement = (*db)->Prepare(sql);
    if (!statement) {
      ADD_FAILURE() << statement.error().message();
      return values;
    }
    for (std::string_view text : texts) statement->Bind(text);
    platform::Result<bool> row;
    while ((row = statement->Step()) && *row) values.push_back(statement->Int64(0));
    if (!row) ADD_FAILURE() << row.error().message();
    return values;
  }

  int64_t StoredWithName(std::string_view name) const {
    return Query(R"(SELECT COUNT(*) FROM "captures" WHERE "name" = ?)", {name}).at(0);
  }

  // The id of the capture named `name`; fails the test when there is none.
  int64_t IdOf(std::string_view name) const {
    auto ids = Query(R"(SELECT "id" FROM "captures" WHERE "name" = ?)", {name});
    if (ids.size() != 1) ADD_FAILURE() << "no capture named " << name;
    return ids.empty() ? 0 : ids[0];
  }
};

TEST_F(CaptureHandlersTest, MalformedOrMissingIdentifiersAnswerNotFound) {
  struct Case {
    std::string_view method;
    std::string_view target;
    std::string_view err;   // part of the logged error
    std::string_view path;  // the decoded path, as logged
  };
  const Case cases[] = {
      {"GET", "/captures/abc", "invalid syntax", "/captures/abc"},
      {"GET", "/captures/7x", "invalid syntax", "/captures/7x"},
      {"GET", "/captures/+", "invalid syntax", "/captures/+"},
      {"GET", "/captures/+-7", "invalid syntax", "/captures/+-7"},
      {"GET", "/captures/%20", "invalid syntax", "\"/captures/ \""},
      // The router hands on the identifier as the client escaped it.
      {"GET", "/captures/%37", "invalid syntax", "/captures/7"},
      {"GET", "/captures/9223372036854775808", "value out of range",
       "/captures/9223372036854775808"},
      {"GET", "/captures/-9223372036854775809", "value out of range",
       "/captures/-9223372036854775809"},
      {"GET", "/captures/-7", "capture not found", "/captures/-7"},
      {"GET", "/captures/9223372036854775807", "capture not found",
       "/captures/9223372036854775807"},
      {"DELETE", "/captures/abc", "invalid syntax", "/captures/abc"},
      {"DELETE", "/captures/+-7", "invalid syntax", "/captures/+-7"},
      {"DELETE", "/captures/9223372036854775808", "value out of range",
       "/captures/9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.target));
    const size_t mark = app_.StderrMark();
    RawResponse response = app_.Send(c.method, c.target);

    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "404 page not found\n");
    EXPECT_EQ(response.headers.Value("Content-Type"), "text/plain; charset=utf-8");
    ExpectOneHandlerError(app_.HandlerErrorsSince(mark), c.err, c.path);
  }
}

TEST_F(CaptureHandlersTest, StoreFailuresAnswerServerError) {
  {
    // The table goes behind the binary's back; its next statements fail.
    auto db = platform::sqlite::Connection::Open("file:" + app_.dir().database().string());
    ASSERT_TRUE(db) << db.error().message();
    auto drop = (*db)->Prepare(R"(DROP TABLE "captures")");
    ASSERT_TRUE(drop) << drop.error().message();
    ASSERT_TRUE(drop->Step()) << "cannot drop the table";
  }
  struct Case {
    std::string_view method;
    std::string_view target;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/", ""},
      {"GET", "/captures/1", ""},
      {"DELETE", "/captures/1", ""},
      {"POST", "/new/capture", ValidForm("Stored nowhere")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.target));
    const size_t mark = app_.StderrMark();
    RawResponse response = app_.Send(
        c.method, c.target, {{"Content-Type", "application/x-www-form-urlencoded"}}, c.body);

    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "500 Internal Server Error\n");
    ExpectOneHandlerError(app_.HandlerErrorsSince(mark), "no such table", c.target);
  }
}

TEST_F(CaptureHandlersTest, FormPageStartsEmpty) {
  RawResponse response = app_.Get("/new/capture");

  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Value("Content-Type"), kHtml);
  EXPECT_EQ(FieldMessages(response.body), Messages{});
  for (std::string_view field : {"host", "port", "name"}) {
    EXPECT_EQ(FieldValue(response.body, field), "") << field;
  }
}

TEST_F(CaptureHandlersTest, FormsThatCountAsEmptyShowAllThreeMessages) {
  const std::string valid_fields = ValidForm("A valid name");
  struct Case {
    std::string_view what;
    std::string content_type;
    std::string body;
  };
  const Case cases[] = {
      {"no body", "", ""},
      {"three empty fields", "application/x-www-form-urlencoded", "host=&port=&name="},
      {"other fields only", "application/x-www-form-urlencoded", "hostname=x&ports=1"},
      {"multipart body", "multipart/form-data; boundary=" + std::string(kBoundary),
       MultipartBody({{"host", game_->host()}, {"port", GamePort()}, {"name", "A valid name"}})},
      {"plain text body", "text/plain", valid_fields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderList headers;
    if (!c.content_type.empty()) headers.emplace_back("Content-Type", c.content_type);
    RawResponse response = app_.Send("POST", "/new/capture", headers, c.body);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.Value("Content-Type"), kHtml);
    EXPECT_EQ(FieldMessages(response.body), kAllThreeMessages);
  }
  EXPECT_EQ(game_->requests(), 0) << "a refused form is not probed";
  EXPECT_EQ(Query(R"(SELECT COUNT(*) FROM "captures")"), std::vector<int64_t>{0});
}

TEST_F(CaptureHandlersTest, NameLengthIsCountedInBytes) {
  struct Case {
    std::string name;
    bool accepted;
    std::string kept = name;  // stored, or shown again in the form
  };
  std::string two_byte_5, two_byte_26;
  for (int i = 0; i < 5; ++i) two_byte_5 += "\u00e9";
  for (int i = 0; i < 26; ++i) two_byte_26 += "\u00e9";
  const Case cases[] = {
      {"abcd", false},
      {"abcde", true},
      {std::string(50, 'n'), true},
      {std::string(51, 'n'), false},
      {two_byte_5, true},       // 10 bytes
      {two_byte_26, false},     // 52 bytes
      {" abc ", false, "abc"},  // the blanks around a name do not count
      {"     ", false, ""},
      {"\u00a0 Cup final\t", true, "Cup final"},
      {"", false},
  };
  // Each accepted name waits a second for the probe; they wait together.
  std::vector<std::future<RawResponse>> responses;
  for (const Case& c : cases) {
    responses.push_back(std::async(std::launch::async, [this, &c] { return Create(c.name); }));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("name of " + std::to_string(c.name.size()) + " bytes: " + c.name);
    RawResponse response = responses[i].get();
    if (c.accepted) {
      EXPECT_EQ(response.status, 303);
      EXPECT_EQ(StoredWithName(c.kept), 1);
    } else {
      EXPECT_EQ(response.status, 200);
      EXPECT_EQ(FieldMessages(response.body), (Messages{{"name", std::string(kNameLength)}}));
      EXPECT_EQ(FieldValue(response.body, "name"), c.kept.substr(0, 50));  // shown up to the limit
      EXPECT_EQ(StoredWithName(c.kept), 0);
    }
  }
}

TEST_F(CaptureHandlersTest, OverlongValuesAreShownBackCutToTheirFieldsLimit) {
  std::string two_byte_40;
  for (int i = 0; i < 40; ++i) two_byte_40 += "\u00e9";
  const std::string quotes(20000, '"');  // each shown as a five-byte entity
  struct Case {
    std::string field;
    std::string value;
    std::string shown;  // as escaped in the markup
  };
  const Case cases[] = {
      {"name", std::string(60000, 'n'), std::string(50, 'n')},
      {"name", quotes + "tail",
       [] {
         std::string shown;
         for (int i = 0; i < 50; ++i) shown += "&#34;";
         return shown;
       }()},
      {"name", "x" + two_byte_40, "x" + two_byte_40.substr(0, 48)},  // whole characters only
      {"host", std::string(60000, 'h'), std::string(255, 'h')},
      {"port", std::string(60000, '9'), std::string(16, '9')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " of " + std::to_string(c.value.size()) + " bytes");
    std::vector<std::pair<std::string, std::string>> form = {
        {"host", ""}, {"port", ""}, {"name", ""}};
    for (auto& [name, value] : form) {
      if (name == c.field) value = c.value;
    }
    RawResponse response = app_.PostForm("/new/capture", FormEncode(form));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(FieldValue(response.body, c.field), c.shown);
    EXPECT_LT(response.body.size(), 16u * 1024);
  }
  // The probe's error quotes the host under both fields; it is cut as well.
  RawResponse probed = app_.PostForm(
      "/new/capture",
      FormEncode({{"host", std::string(60000, 'h')}, {"port", GamePort()}, {"name", "long host"}}));
  EXPECT_EQ(probed.status, 200);
  EXPECT_LT(probed.body.size(), 16u * 1024);
}

TEST_F(CaptureHandlersTest, FailedProbeShowsTheReasonOnceAtItsFieldInWordsAndAsSaid) {
  auto silent = StartStandIn({.behaviour = Behaviour::kSilent});
  ASSERT_NE(silent, nullptr);
  struct Case {
    std::string host;
    std::string port;
    std::string_view field;
    std::string_view words;
    std::string_view said;  // the query's own text, beside the words
  };
  const Case cases[] = {
      {" ", GamePort(), "host", "The host name cannot be found (",
       "(could not connect to server: "},
      {game_->host(), "not-a-port", "port", "The port is not a port number (",
       "(could not connect to server: "},
      {"127.0.0.1", std::to_string(silent->port()), "port", "No answer within 1 second (",
       "(no data received from server: i/o timeout)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host \"" + c.host + "\", port \"" + c.port + "\"");
    const auto start = std::chrono::steady_clock::now();
    RawResponse response = app_.PostForm(
        "/new/capture", FormEncode({{"host", c.host}, {"port", c.port}, {"name", "Unreachable"}}));
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(response.status, 200);
    Messages messages = FieldMessages(response.body);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    const std::string& message = messages[std::string(c.field)];
    EXPECT_TRUE(message.starts_with(c.words)) << message;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(FieldValue(response.body, "host"), c.host);
    EXPECT_EQ(FieldValue(response.body, "port"), c.port);
    EXPECT_EQ(FieldValue(response.body, "name"), "Unreachable");
    if (c.port == std::to_string(silent->port())) {
      EXPECT_GE(took, kProbeTime);
    }
  }
  EXPECT_EQ(silent->requests(), 1);
  EXPECT_EQ(StoredWithName("Unreachable"), 0);
}

TEST_F(CaptureHandlersTest, EndAfterMapsIsOptionalAndFromOneTo99) {
  struct Case {
    std::string value;
    bool accepted;
    int64_t stored;  // the limit kept for an accepted form, 0 for none
  };
  const Case cases[] = {
      {"", true, 0},     {" 3 ", true, 3}, {"1", true, 1},    {"99", true, 99},  {"0", false, 0},
      {"100", false, 0}, {"-1", false, 0}, {"2.5", false, 0}, {"two", false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("end_after_maps \"" + c.value + "\"");
    const std::string name = "Limited " + std::to_string(n++);
    RawResponse response = app_.PostForm("/new/capture", FormEncode({{"host", game_->host()},
                                                                     {"port", GamePort()},
                                                                     {"name", name},
                                                                     {"end_after_maps", c.value}}));
    if (!c.accepted) {
      EXPECT_EQ(response.status, 200);
      EXPECT_EQ(FieldMessages(response.body).size(), 0u) << "not one of the three fields";
      EXPECT_NE(response.body.find("End after needs to be a number of maps from 1 to 99"),
                std::string::npos);
      EXPECT_EQ(StoredWithName(name), 0);
      continue;
    }
    EXPECT_EQ(response.status, 303);
    const auto limit =
        Query(R"(SELECT "end_after_maps" FROM "capture_ends" WHERE "capture_id" = ?)",
              {std::to_string(IdOf(name))});
    EXPECT_EQ(limit, c.stored == 0 ? std::vector<int64_t>{} : std::vector<int64_t>{c.stored});
  }
}

TEST_F(CaptureHandlersTest, CreatedCaptureRedirectsHomeTheWayTheClientAsked) {
  struct Case {
    std::string name;
    HeaderList headers;
    bool through_hx_redirect;
  };
  const Case cases[] = {
      {"Plain form", {}, false},
      {"From the script", {{"HX-Request", "true"}}, true},
      {"Header name in lower case", {{"hx-request", "true"}}, true},
      {"Empty header value", {{"HX-Request", ""}}, false},
  };
  std::vector<std::future<RawResponse>> responses;
  for (const Case& c : cases) {
    responses.push_back(
        std::async(std::launch::async, [this, &c] { return Create(c.name, c.headers); }));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    RawResponse response = responses[i].get();

    EXPECT_EQ(response.status, 303);
    EXPECT_EQ(response.body, "");
    EXPECT_FALSE(response.headers.Has("Content-Type"));
    if (c.through_hx_redirect) {
      EXPECT_EQ(response.headers.Get("Hx-Redirect"), "/");
      EXPECT_FALSE(response.headers.Has("Location"));
    } else {
      EXPECT_EQ(response.headers.Get("Location"), "/");
      EXPECT_FALSE(response.headers.Has("Hx-Redirect"));
    }
    // Stored as submitted, and active.
    EXPECT_EQ(Query(R"(SELECT COUNT(*) FROM "captures" WHERE "name" = ? AND "host" = ? AND )"
                    R"("port" = ? AND "active" = TRUE)",
                    {c.name, game_->host(), GamePort()}),
              std::vector<int64_t>{1});
  }
  EXPECT_EQ(game_->requests(), static_cast<int>(std::size(cases)));
}

TEST_F(CaptureHandlersTest, DeleteRedirectsHomeAlsoForAMissingCapture) {
  ASSERT_EQ(Create("To be deleted").status, 303);
  const std::string target = "/captures/" + std::to_string(IdOf("To be deleted"));
  struct Case {
    std::string target;
    HeaderList headers;
    bool through_hx_redirect;
  };
  const Case cases[] = {
      {target, {{"HX-Request", "true"}}, true},
      {target, {}, false},  // deleted already
      {"/captures/987654", {{"HX-Request", "true"}}, true},
      {"/captures/-987654", {}, false},
  };
  const size_t mark = app_.StderrMark();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RawResponse response = app_.Send("DELETE", c.target, c.headers);

    EXPECT_EQ(response.status, 303);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.headers.Get("Hx-Redirect"),
              c.through_hx_redirect ? std::optional<std::string_view>("/") : std::nullopt);
    EXPECT_EQ(response.headers.Get("Location"),
              c.through_hx_redirect ? std::nullopt : std::optional<std::string_view>("/"));
  }
  EXPECT_EQ(StoredWithName("To be deleted"), 0);
  EXPECT_EQ(app_.Get(target).status, 404);
  EXPECT_EQ(app_.HandlerErrorsSince(mark).size(), 1u) << "only the GET of the deleted capture";
}

TEST_F(CaptureHandlersTest, NameInUseShowsTheFormAgainAfterTheProbe) {
  ASSERT_EQ(Create("Taken name").status, 303);
  const size_t mark = app_.StderrMark();

  RawResponse response = Create("Taken name");

  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(FieldMessages(response.body), (Messages{{"name", "Name is already in use"}}));
  EXPECT_EQ(FieldValue(response.body, "name"), "Taken name");
  EXPECT_EQ(FieldValue(response.body, "port"), GamePort());
  EXPECT_EQ(game_->requests(), 2) << "the second form is probed too";
  EXPECT_EQ(StoredWithName("Taken name"), 1);
  EXPECT_TRUE(app_.HandlerErrorsSince(mark).empty()) << "a name in use is no failure";
}

TEST_F(CaptureHandlersTest, IdentifierMayCarryASignOrLeadingZeros) {
  ASSERT_EQ(Create("Signed ids").status, 303);
  const std::string id = std::to_string(IdOf("Signed ids"));

  RawResponse plain = app_.Get("/captures/" + id);
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.headers.Value("Content-Type"), kHtml);
  EXPECT_NE(plain.body.find("<h1>Signed ids</h1>"), std::string::npos) << plain.body;
  for (const std::string& spelling : {"+" + id, "0" + id, "+00" + id}) {
    SCOPED_TRACE(spelling);
    RawResponse response = app_.Get("/captures/" + spelling);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, plain.body);
  }

  // A minus makes it another capture, which does not exist.
  const size_t mark = app_.StderrMark();
  EXPECT_EQ(app_.Get("/captures/-" + id).status, 404);
  ExpectOneHandlerError(app_.HandlerErrorsSince(mark), "capture not found", "/captures/-" + id);
}

TEST_F(CaptureHandlersTest, FieldsComeFromTheQueryAndTheBodyWins) {
  struct Case {
    std::string_view what;
    std::string target;
    std::string content_type;
    std::string body;
    Messages messages;
    Messages values;  // of the form's fields, as shown
  };
  const std::string multipart = "multipart/form-data; boundary=" + std::string(kBoundary);
  const Case cases[] = {
      {"query only",
       "/new/capture?host=q-host&port=q-port&name=abc",
       "",
       "",
       {{"name", std::string(kNameLength)}},
       {{"host", "q-host"}, {"port", "q-port"}, {"name", "abc"}}},
      {"body over query, even when empty",
       "/new/capture?host=q-host&port=q-port&name=q-name-long-enough",
       "application/x-www-form-urlencoded",
       "host=&name=abc",
       {{"host", std::string(kHostMissing)}, {"name", std::string(kNameLength)}},
       {{"host", ""}, {"port", "q-port"}, {"name", "abc"}}},
      {"first of repeated fields",
       "/new/capture?port=1&port=2",
       "application/x-www-form-urlencoded",
       "host=first&host=second&name=ab&name=long-enough",
       {{"name", std::string(kNameLength)}},
       {{"host", "first"}, {"port", "1"}, {"name", "ab"}}},
      {"plus and escapes decoded",
       "/new/capture?host=a+b%21",
       "application/x-www-form-urlencoded",
       "port=%31%32&name=%3Cx%3E",
       {{"name", std::string(kNameLength)}},
       {{"host", "a b!"}, {"port", "12"}, {"name", "&lt;x&gt;"}}},
      {"multipart body unread, query counted",
       "/new/capture?host=q-host&port=q-port",
       multipart,
       MultipartBody({{"host", "m-host"}, {"name", "long enough name"}}),
       {{"name", std::string(kNameLength)}},
       {{"host", "q-host"}, {"port", "q-port"}, {"name", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderList headers;
    if (!c.content_type.empty()) headers.emplace_back("Content-Type", c.content_type);
    RawResponse response = app_.Send("POST", c.target, headers, c.body);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(FieldMessages(response.body), c.messages);
    Messages values;
    for (std::string_view field : {"host", "port", "name"}) {
      values[std::string(field)] = FieldValue(response.body, field);
    }
    EXPECT_EQ(values, c.values);
  }
  EXPECT_EQ(game_->requests(), 0);
}

TEST_F(CaptureHandlersTest, FieldsInTheQueryAloneCreateACapture) {
  const std::string target = "/new/capture?" + ValidForm("From the query");

  RawResponse response = app_.Send("POST", target);

  EXPECT_EQ(response.status, 303);
  EXPECT_EQ(StoredWithName("From the query"), 1);
}

TEST_F(CaptureHandlersTest, FormBodyOverSixtyFourKibibytesIsRefusedUnread) {
  constexpr size_t kLimit = 64 << 10;
  const std::string fields = "host=h&port=p&name=abcd&pad=";
  auto padded = [&](size_t size) { return fields + std::string(size - fields.size(), 'x'); };
  const std::string head = "POST /new/capture HTTP/1.1\r\nHost: " + LoopbackAddress(app_.port()) +
                           "\r\nContent-Type: application/x-www-form-urlencoded\r\n";

  struct Case {
    std::string_view what;
    std::string request;
    int status;
    Messages messages;
  };
  std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string whole = padded(kLimit + 64 * 1024);
  constexpr size_t kChunk = 16 * 1024;
  for (size_t at = 0; at < whole.size(); at += kChunk) {
    const std::string_view piece = std::string_view(whole).substr(at, kChunk);
    char size_line[32];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
    chunked += size_line;
    chunked += piece;
    chunked += "\r\n";
  }
  chunked += "0\r\n\r\n";
  const Case cases[] = {
      {"exactly the limit",
       head + "Content-Length: " + std::to_string(kLimit) + "\r\n\r\n" + padded(kLimit),
       200,
       {{"name", std::string(kNameLength)}}},
      // The server answers without waiting for a body it will not read.
      {"one byte over, announced",
       head + "Content-Length: " + std::to_string(kLimit + 1) + "\r\n\r\n" + fields, 413},
      {"over, in chunks", chunked, 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = RawHttpClient::Connect("127.0.0.1", app_.port());
    ASSERT_TRUE(client) << client.error().message();
    ASSERT_TRUE(client->Send(c.request));
    auto response = client->ReadResponse();
    ASSERT_TRUE(response) << response.error().message();

    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(FieldMessages(response->body), c.messages);
  }
}

TEST_F(CaptureHandlersTest, CaptureShowsAsACardAndItsPageFillsAfterTheFirstScan) {
  StandInOptions options;
  options.match.players = 11;  // up to K"Bar
  // Given, so that the test knows the match the stand-in plays.
  options.match.start = std::chrono::floor<std::chrono::seconds>(gameserver_standin::Clock::now());
  auto game = StartStandIn(options);
  ASSERT_NE(game, nullptr);
  const std::string name = "O'Neil <A&B>";
  RawResponse created = app_.PostForm(
      "/new/capture",
      FormEncode({{"host", "127.0.0.1"}, {"port", std::to_string(game->port())}, {"name", name}}));
  ASSERT_EQ(created.status, 303);
  const std::string page = "/captures/" + std::to_string(IdOf(name));

  RawResponse home = app_.Get("/");
  EXPECT_EQ(home.status, 200);
  EXPECT_EQ(home.headers.Value("Content-Type"), kHtml);
  const size_t card = home.body.find("href=\"" + page + "\">O&#39;Neil &lt;A&amp;B&gt;</a>");
  EXPECT_NE(card, std::string::npos) << home.body;

  RawResponse before = app_.Get(page);
  EXPECT_EQ(before.status, 200);
  EXPECT_NE(before.body.find("<h1>O&#39;Neil &lt;A&amp;B&gt;</h1>"), std::string::npos);
  EXPECT_EQ(before.body.find("<th scope=\"row\" class=\"player\">"), std::string::npos)
      << "no scan yet";

  // The scanner's first tick comes ten seconds after start-up.
  const auto state = gameserver_standin::Match(options.match).At(gameserver_standin::Clock::now());
  RawResponse after;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  do {
    std::this_thread::sleep_for(200ms);
    after = app_.Get(page);
  } while (after.body.find("<th scope=\"row\" class=\"player\">") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline);

  EXPECT_NE(after.body.find(state.map), std::string::npos) << after.body;
  for (const auto& player : state.players) {
    std::string escaped = player.name;
    if (size_t quote = escaped.find('"'); quote != std::string::npos) {
      escaped.replace(quote, 1, "&#34;");
    }
    EXPECT_NE(after.body.find("<th scope=\"row\" class=\"player\">" + escaped + "</th>"),
              std::string::npos)
        << player.name;
  }
  EXPECT_NE(after.body.find("<th scope=\"row\" class=\"player\">K&#34;Bar</th>"),
            std::string::npos);
}

}  // namespace
}  // namespace integration
