// scorekeeper: loads .env, opens the store, starts the scanner and serves the
// web interface until SIGTERM or SIGINT asks for a clean stop.
// `scorekeeper hash-password` prints the .env line for an operator password
// instead.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "hash_password.h"
#include "models/notification_store.h"
#include "models/persistence.h"
#include "operator_settings.h"
#include "platform/blocking_pool.h"
#include "platform/dotenv.h"
#include "platform/file_limit.h"
#include "platform/heap_reuse.h"
#include "platform/http/cross_site.h"
#include "platform/http/request_metrics.h"
#include "platform/http/router.h"
#include "platform/http/server.h"
#include "platform/logger.h"
#include "platform/stop_signal.h"
#include "platform/systemd_notify.h"
#include "platform/termination_signal.h"
#include "public.h"
#include "routes/metrics.h"
#include "routes/notifications.h"
#include "routes/players.h"
#include "routes/routes.h"
#include "services/capture.h"
#include "services/notification_delivery.h"
#include "services/notification_format.h"
#include "services/scanner.h"
#include "views/render.h"

namespace {

using namespace std::chrono_literals;
namespace log = platform::log;

// The store: one SQLite file in the working directory.
constexpr std::string_view kStoreFile = "local.db";

// Threads that the handlers' blocking work (writes to the store, password
// checks) runs on at once, and those kept idle for the next requests. The
// store has one writer connection, so more would only wait for it.
constexpr size_t kMaxBlockingThreads = 16;
constexpr size_t kMaxIdleBlockingThreads = 4;

// The value of the environment variable `name`, empty when unset.
std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

template <typename T>
T OrFatal(platform::Result<T> result) {
  if (!result) log::Fatal(result.error().message());
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// The root of the companion literal files: <prefix>/share/scorekeeper when this
// executable is <prefix>/bin/<name> and that directory holds the views (an
// installed program, wherever its prefix is), else the root fixed at build time.
std::string FindLiteralsRoot() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && exe.parent_path().filename() == "bin") {
    const std::filesystem::path installed = exe.parent_path().parent_path() / "share/scorekeeper";
    if (std::filesystem::is_directory(installed / "views", error)) return installed.string();
  }
  return SCOREKEEPER_LITERALS_ROOT;
}

// Feeds systemd's watchdog while the event loop that accepts runs the
// heartbeats posted to it and the scanner is not stuck, until `done`.
void WatchOver(platform::http::HttpServer& http, const services::Scanner& scanner,
               std::chrono::microseconds interval, platform::StopSignal& done) {
  using Clock = std::chrono::steady_clock;
  auto heartbeat =
      std::make_shared<std::atomic<Clock::rep>>(Clock::now().time_since_epoch().count());
  platform::FeedWatchdog(
      interval,
      [&] {
        const Clock::time_point now = Clock::now();
        const Clock::time_point last_beat{Clock::duration(heartbeat->load())};
        // Posted every half interval, a heartbeat that is a whole interval old
        // was not run in time.
        http.Post([heartbeat] { *heartbeat = Clock::now().time_since_epoch().count(); });
        return now - last_beat < interval && scanner.Responsive(now);
      },
      done);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "hash-password") {
    return scorekeeper::HashPasswordCommand();
  }
  // Before any thread starts, so that every thread leaves them to the one
  // that waits for them below.
  platform::BlockTerminationSignals();
  platform::KeepFreedMemoryForReuse();
  views::SetProgramLiteralsRoot(FindLiteralsRoot());
  platform::RaiseFileLimit();
  OrFatal(platform::LoadDotEnv(".env"));
  platform::http::Router router;
  // A captures row that cannot be read is left out of the home page and the
  // scan; the operator learns which one from the log.
  std::shared_ptr<models::Persistence> store = OrFatal(models::NewSQLitePersistence(
      std::string(kStoreFile), [](int64_t id, const platform::Error& error) {
        log::Error("unreadable capture left out", {{"id", std::to_string(id)}, {"err", error}});
      }));
  auto sign_in = OrFatal(scorekeeper::OperatorSignInFromEnvironment(std::string(kStoreFile)));
  // The scanner's last poll of each capture, which the pages show.
  auto live = std::make_shared<services::LiveStatusBoard>();
  auto cs = services::NewCaptureService(store, live);
  // The store's writes and the password checks of the handlers, off the I/O threads.
  auto blocking =
      std::make_unique<platform::BlockingPool>(kMaxBlockingThreads, kMaxIdleBlockingThreads);
  auto server = routes::NewServer(cs, *blocking, sign_in,
                                  OrFatal(scorekeeper::TrustedProxyFromEnvironment()));

  // Notifications: sent from the outbox on threads of their own, with links
  // under PUBLIC_URL and NOTIFICATION_CA_FILE trusted beside the system's CAs.
  auto notifications = OrFatal(models::NotificationStore::Of(store));
  const platform::net::HttpClientSettings notification_client{.extra_ca_file =
                                                                  Setting("NOTIFICATION_CA_FILE")};
  auto delivery = std::make_unique<services::NotificationDelivery>(
      notifications, services::ComposeFromStore(store, Setting("PUBLIC_URL")),
      services::NotificationDelivery::Settings{.client = notification_client});
  auto notification_routes = std::make_shared<routes::NotificationRoutes>(
      server, notifications, *blocking, notification_client);

  // Raised by SIGTERM or SIGINT: the scanner starts no further poll.
  auto done = std::make_shared<platform::StopSignal>();
  std::unique_ptr<services::Scanner> scanner = services::NewScanner(store, 10s, done, live);
  std::thread scanning([&scanner] { scanner->Scan(); });

  // Names besides the machine's own under which it answers (a reverse proxy's).
  const char* allowed_hosts_setting = std::getenv("ALLOWED_HOSTS");
  const auto allowed_hosts =
      platform::http::AllowedHosts::FromSetting(allowed_hosts_setting ? allowed_hosts_setting : "");
  // No route reads more of a body than a form: a larger one is answered 413.
  using platform::http::kMaxFormBodyBytes;
  OrFatal(router.HandleAllMethods("/*", platform::http::CountRequests("/*", Public()),
                                  kMaxFormBodyBytes));
  struct Route {
    std::string_view method;
    std::string_view pattern;
    routes::Handled (routes::Server::*handler)(routes::Request&);
    bool changes_state = false;  // refused to other sites' pages
    bool operator_only = false;  // needs the operator's session (routes::OperatorOnly)
  };
  const Route table[] = {
      {"GET", "/health", &routes::Server::HandleHealth},
      {"GET", "/captures/{captureID}", &routes::Server::HandleCapture},
      {"GET", "/captures/{captureID}/scores.csv", &routes::Server::HandleCaptureScoresCsv},
      {"GET", "/captures/{captureID}/scores.json", &routes::Server::HandleCaptureScoresJson},
      {"GET", "/captures/{captureID}/status.json", &routes::Server::HandleCaptureStatusJson},
      {"GET", "/captures/{captureID}/live.json", &routes::Server::HandleCaptureLiveJson},
      {"DELETE", "/captures/{captureID}", &routes::Server::HandleCaptureDelete, true, true},
      {"POST", "/captures/{captureID}/end", &routes::Server::HandleCaptureEnd, true, true},
      {"POST", "/captures/{captureID}/resume", &routes::Server::HandleCaptureResume, true, true},
      {"POST", "/captures/{captureID}/maps/{mapID}/exclude", &routes::Server::HandleMapExclude,
       true, true},
      {"POST", "/captures/{captureID}/maps/{mapID}/include", &routes::Server::HandleMapInclude,
       true, true},
      {"GET", "/new/capture", &routes::Server::HandleCaptureForm, false, true},
      {"POST", "/new/capture", &routes::Server::HandleCaptureCreate, true, true},
      {"GET", "/", &routes::Server::HandleHome},
  };
  // Served only when sign-in is configured. A password check is one Argon2id
  // verification: it runs on the blocking pool, never on an I/O thread.
  const Route sign_in_table[] = {
      {"GET", "/sign-in", &routes::Server::HandleSignInForm},
      {"POST", "/sign-in", &routes::Server::HandleSignIn, true},
      {"POST", "/sign-out", &routes::Server::HandleSignOut, true},
  };
  auto add_bound = [&](std::string_view method, std::string_view pattern, routes::HTTPHandler bound,
                       bool changes_state, bool operator_only) {
    if (operator_only) bound = routes::OperatorOnly(server, std::move(bound));
    auto handler = routes::Make(std::move(bound));
    if (changes_state) handler = platform::http::RefuseCrossSite(std::move(handler), allowed_hosts);
    handler = platform::http::CountRequests(std::string(pattern), std::move(handler));
    OrFatal(router.Handle(method, pattern, std::move(handler), kMaxFormBodyBytes));
  };
  auto add = [&](const Route& route) {
    add_bound(route.method, route.pattern, routes::Bind(server, route.handler), route.changes_state,
              route.operator_only);
  };
  for (const Route& route : table) add(route);
  // The operator's notification targets.
  add_bound("GET", "/notifications",
            routes::Bind(notification_routes, &routes::NotificationRoutes::HandlePage), false,
            true);
  add_bound("POST", "/notifications",
            routes::Bind(notification_routes, &routes::NotificationRoutes::HandleCreate), true,
            true);
  add_bound("POST", "/notifications/{id}/test",
            routes::Bind(notification_routes, &routes::NotificationRoutes::HandleTest), true, true);
  add_bound("POST", "/notifications/{id}/delete",
            routes::Bind(notification_routes, &routes::NotificationRoutes::HandleDelete), true,
            true);
  // The players across captures, read on connections of their own.
  for (auto& [pattern, handler] : routes::PlayerRoutes(
           server, cs, std::make_shared<models::PlayerStats>("file:" + std::string(kStoreFile)))) {
    add_bound("GET", pattern, std::move(handler), false, false);
  }
  if (sign_in) {
    for (const Route& route : sign_in_table) add(route);
  }

  const char* listen_addr = std::getenv("LISTEN_ADDR");
  std::string address = listen_addr != nullptr ? listen_addr : "";
  log::Info("HTTP server started", {{"listenAddr", address}});
  auto http = OrFatal(platform::http::HttpServer::Listen(address, std::move(router),
                                                         {.allowed_hosts = allowed_hosts}));

  // The operator's metrics, on a listener of their own when METRICS_ADDR is set.
  std::unique_ptr<platform::http::HttpServer> metrics;
  std::thread serving_metrics;
  if (const char* metrics_addr = std::getenv("METRICS_ADDR"); metrics_addr && *metrics_addr) {
    log::Info("metrics server started", {{"listenAddr", metrics_addr}});
    metrics = OrFatal(platform::http::HttpServer::Listen(
        metrics_addr, routes::MetricsRoutes(cs, [&http] { return http->load(); }),
        {.allowed_hosts = allowed_hosts}));
    serving_metrics = std::thread([&metrics] { OrFatal(metrics->Serve()); });
  }

  // A clean stop: no new connections or polls, the requests and polls in
  // flight finish (the requests within the server's grace), then the store
  // closes, which checkpoints its write-ahead log into local.db.
  std::string_view stopped_by;
  std::thread stopping([&] {
    stopped_by = platform::WaitForTerminationSignal();
    platform::NotifyStopping();
    done->Raise();
    http->Shutdown();
    if (metrics) metrics->Shutdown();
  });
  platform::NotifyReady();
  std::thread watching;
  if (auto interval = platform::WatchdogInterval()) {
    watching =
        std::thread([&, interval = *interval] { WatchOver(*http, *scanner, interval, *done); });
  }
  OrFatal(http->Serve());
  stopping.join();
  if (serving_metrics.joinable()) serving_metrics.join();
  if (watching.joinable()) watching.join();
  scanning.join();
  delivery.reset();  // sends in flight are cut short; their rows stay for the next start
  metrics.reset();
  // Joined before the server goes: its work resumes the server's coroutines.
  // Work that the server's grace left waiting is not started.
  blocking.reset();
  http.reset();
  cs.reset();
  notification_routes.reset();
  server.reset();
  sign_in.reset();
  scanner.reset();
  notifications.reset();
  store.reset();  // the last holder: this closes the database
  log::Info("stopped", {{"signal", std::string(stopped_by)}});
  return 0;
}
