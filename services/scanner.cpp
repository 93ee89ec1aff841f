#include "services/scanner.h"

#include "models/cod4server.h"
#include "platform/logger.h"
#include "platform/ticker.h"
#include "services/record_status.h"

namespace services {

using namespace std::chrono_literals;
using platform::Result;
namespace log = platform::log;

void Scanner::Scan() {
  platform::Ticker ticker(platform::Ticker::Clock::now(),
                          std::chrono::duration_cast<platform::Ticker::Clock::duration>(interval));
  while (!done->WaitUntil(ticker.next())) {
    ScanOnce();
    ticker.Advance(platform::Ticker::Clock::now());
  }
}

void Scanner::ScanOnce() {
  log::Info("starting update");
  auto captures = p->GetCaptures();
  if (!captures) {
    log::Error("cannot get captures", {{"err", captures.error()}});
    return;
  }
  for (const models::Capture& capture : *captures) {
    if (!capture.Active) continue;
    if (auto polled = fetchInformation(capture); !polled) {
      log::Error("failed to update captures", {{"err", polled.error()}});
    }
  }
}

Result<> Scanner::fetchInformation(const models::Capture& capture) {
  models::CoD4Server server = TRY(models::NewCOD4ServerStatus(capture.Host, capture.Port, 1s));
  models::CoD4ServerStatus status = TRY(server.GetServerStatus());
  log::Info("fetched data", {{"host", capture.Host}, {"map", status.MapName}});
  return RecordStatus(*p, capture.ID, status);
}

std::unique_ptr<Scanner> NewScanner(std::shared_ptr<models::Persistence> p,
                                    std::chrono::nanoseconds interval,
                                    std::shared_ptr<platform::StopSignal> done) {
  return std::make_unique<Scanner>(std::move(p), interval, std::move(done));
}

}  // namespace services
