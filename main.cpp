// scorekeeper: loads .env, opens the store, starts the scanner and serves the
// web interface until the process is killed.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "models/persistence.h"
#include "platform/dotenv.h"
#include "platform/file_limit.h"
#include "platform/http/cross_site.h"
#include "platform/http/router.h"
#include "platform/http/server.h"
#include "platform/logger.h"
#include "platform/stop_signal.h"
#include "public.h"
#include "routes/routes.h"
#include "services/capture.h"
#include "services/scanner.h"
#include "views/render.h"

namespace {

using namespace std::chrono_literals;
namespace log = platform::log;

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

}  // namespace

int main() {
  views::SetProgramLiteralsRoot(FindLiteralsRoot());
  platform::RaiseFileLimit();
  OrFatal(platform::LoadDotEnv(".env"));
  platform::http::Router router;
  std::shared_ptr<models::Persistence> store = OrFatal(models::NewSQLitePersistence("local.db"));
  // The scanner's last poll of each capture, which the pages show.
  auto live = std::make_shared<services::LiveStatusBoard>();
  auto server = routes::NewServer(services::NewCaptureService(store, live));

  // Nothing raises the signal: the scanner runs until the process ends.
  auto done = std::make_shared<platform::StopSignal>();
  std::thread([scanner = services::NewScanner(store, 10s, done, live)] {
    scanner->Scan();
  }).detach();

  OrFatal(router.HandleAllMethods("/*", Public()));
  using platform::http::Blocking;
  struct Route {
    std::string_view method;
    std::string_view pattern;
    platform::Result<> (routes::Server::*handler)(routes::ResponseWriter&, routes::Request&);
    Blocking blocking = Blocking::kNo;  // kYes: waits on a write or a probe
    bool changes_state = false;         // refused to other sites' pages
  };
  const Route table[] = {
      {"GET", "/health", &routes::Server::HandleHealth},
      {"GET", "/captures/{captureID}", &routes::Server::HandleCapture},
      {"GET", "/captures/{captureID}/scores.csv", &routes::Server::HandleCaptureScoresCsv},
      {"GET", "/captures/{captureID}/scores.json", &routes::Server::HandleCaptureScoresJson},
      {"GET", "/captures/{captureID}/status.json", &routes::Server::HandleCaptureStatusJson},
      {"DELETE", "/captures/{captureID}", &routes::Server::HandleCaptureDelete, Blocking::kYes,
       true},
      {"POST", "/captures/{captureID}/end", &routes::Server::HandleCaptureEnd, Blocking::kYes,
       true},
      {"POST", "/captures/{captureID}/resume", &routes::Server::HandleCaptureResume, Blocking::kYes,
       true},
      {"GET", "/new/capture", &routes::Server::HandleCaptureForm},
      {"POST", "/new/capture", &routes::Server::HandleCaptureCreate, Blocking::kYes, true},
      {"GET", "/", &routes::Server::HandleHome},
  };
  for (const Route& route : table) {
    auto handler = routes::Make(routes::Bind(server, route.handler));
    if (route.changes_state) handler = platform::http::RefuseCrossSite(std::move(handler));
    OrFatal(router.Handle(route.method, route.pattern, std::move(handler), route.blocking));
  }

  const char* listen_addr = std::getenv("LISTEN_ADDR");
  std::string address = listen_addr != nullptr ? listen_addr : "";
  log::Info("HTTP server started", {{"listenAddr", address}});
  OrFatal(platform::http::ListenAndServe(address, router));
  return 0;
}
