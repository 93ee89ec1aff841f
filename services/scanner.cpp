#include "services/scanner.h"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "models/cod4server.h"
#include "models/cod4server_async.h"
#include "platform/file_limit.h"
#include "platform/logger.h"
#include "platform/ticker.h"
#include "services/captures_by_server.h"
#include "services/poll_metrics.h"
#include "services/poll_workers.h"
#include "services/record_status.h"

namespace services {
namespace {

using namespace std::chrono_literals;
using platform::Result;
namespace asio = boost::asio;
namespace log = platform::log;

// Counts the coroutines of a scan that are still running.
class Countdown {
 public:
  explicit Countdown(size_t count) : left_(count) {}

  void Done() {
    std::lock_guard lock(mutex_);
    // Notified under the lock, so that Wait cannot return, and the countdown
    // go away, before this call is over.
    if (--left_ == 0) finished_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  size_t left_;
};

}  // namespace

size_t PollsInFlight() {
  return std::clamp<size_t>(platform::OpenFileLimit() / 4, 1, Scanner::kMaxPollsInFlight);
}

void Scanner::Scan() {
  PollWorkers workers(kThreads);
  platform::Ticker ticker(platform::Ticker::Clock::now(),
                          std::chrono::duration_cast<platform::Ticker::Clock::duration>(interval));
  while (!done->WaitUntil(ticker.next())) {
    NoteProgress();
    scanning_ = true;
    ScanOnce(workers);
    scanning_ = false;
    ticker.Advance(platform::Ticker::Clock::now());
  }
}

void Scanner::NoteProgress() {
  progress_ = std::chrono::steady_clock::now().time_since_epoch().count();
}

bool Scanner::Responsive(std::chrono::steady_clock::time_point now) const {
  const std::chrono::steady_clock::time_point progress{
      std::chrono::steady_clock::duration(progress_.load())};
  return !scanning_ || now - progress < kStallLimit;
}

void Scanner::ScanOnce(PollWorkers& workers) {
  log::Info("starting update");
  auto captures = p->GetCaptures();
  if (!captures) {
    log::Error("cannot get captures", {{"err", captures.error()}});
    return;
  }
  std::erase_if(*captures, [](const models::Capture& capture) { return !capture.Active; });
  std::unordered_set<int64_t> polled;
  for (const models::Capture& capture : *captures) polled.insert(capture.ID);
  last_polls_.KeepOnly(polled);
  // A server is asked once per scan however many captures follow it: CoD4X
  // answers an address at most twice in two seconds.
  const std::vector<ServerCaptures> servers = CapturesByServer(*captures);

  // Each worker takes the next server when its poll ends; each runs on the
  // event loop of its querier, which its socket's operations and timer share.
  std::atomic<size_t> next = 0;
  const auto queriers = workers.Take(std::min(servers.size(), PollsInFlight()));
  Countdown running(queriers.size());
  for (const auto& querier : queriers) {
    asio::co_spawn(querier->executor(), PollFrom(servers, next, *querier),
                   [&running](std::exception_ptr exception) {
                     running.Done();
                     // Only a failed allocation throws; it ends the process, as
                     // it would on any other thread.
                     if (exception) std::rethrow_exception(exception);
                   });
  }
  running.Wait();
}

asio::awaitable<void> Scanner::PollFrom(std::span<const ServerCaptures> servers,
                                        std::atomic<size_t>& next, models::StatusQuerier& querier) {
  // Once `done` is raised no poll starts; those in flight finish their writes.
  for (size_t i; !done->raised() && (i = next++) < servers.size();) {
    const models::Capture& first = servers[i].front();
    const auto began = std::chrono::steady_clock::now();
    const platform::TimePoint asked = platform::TimePoint::Now();
    const Result<models::CoD4ServerStatus> status =
        co_await QueryServer(querier, first.Host, first.Port);
    for (const models::Capture& capture : servers[i]) {
      Result<> polled = fetchInformation(capture, status, asked);
      CountPoll(polled.has_value(), std::chrono::steady_clock::now() - began);
      if (!polled) {
        log::Error("failed to update captures",
                   {{"err", polled.error()}, {"capture", std::to_string(capture.ID)}});
      }
    }
    NoteProgress();
  }
}

asio::awaitable<Result<models::CoD4ServerStatus>> Scanner::QueryServer(
    models::StatusQuerier& querier, std::string host, std::string port) {
  Result<models::CoD4Server> server = models::NewCOD4ServerStatus(host, port, 1s);
  if (!server) co_return platform::Fail(server.error());
  co_return co_await querier.GetServerStatus(*server);
}

Result<> Scanner::fetchInformation(const models::Capture& capture,
                                   const Result<models::CoD4ServerStatus>& status,
                                   platform::TimePoint asked) {
  if (!status) {
    live->Failed(capture.ID, status.error(), platform::TimePoint::Now());
    down_watch_.Failed(*p, capture.ID, status.error(), asked);
    return platform::Fail(status.error());
  }
  live->Answered(capture.ID, *status, platform::TimePoint::Now());
  down_watch_.Answered(*p, capture.ID, asked);
  log::Info("fetched data", {{"host", capture.Host}, {"map", status->MapName}});
  Result<> recorded = RecordStatus(*p, last_polls_, capture.ID, *status, asked);
  live->Recorded(capture.ID, recorded);
  return recorded;
}

std::unique_ptr<Scanner> NewScanner(std::shared_ptr<models::Persistence> p,
                                    std::chrono::nanoseconds interval,
                                    std::shared_ptr<platform::StopSignal> done,
                                    std::shared_ptr<LiveStatusBoard> live) {
  return std::make_unique<Scanner>(std::move(p), interval, std::move(done), std::move(live));
}

}  // namespace services
