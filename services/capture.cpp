#include "services/capture.h"

#include <algorithm>
#include <chrono>

namespace services {

using namespace std::chrono_literals;

Result<> CaptureService::CreateCapture(models::Capture& capture) {
  return p->CreateCapture(capture);
}

Result<> CaptureService::DeleteCapture(int64_t id) { return p->DeleteCapture(id); }

Result<std::vector<models::Capture>> CaptureService::GetActiveCapures() {
  std::vector<models::Capture> captures = TRY(p->GetCaptures());
  std::erase_if(captures, [](const models::Capture& capture) { return !capture.Active; });
  return captures;
}

Result<models::CoD4ServerStatus> CaptureService::GetServerStatus(const models::Capture& capture) {
  models::CoD4Server server = TRY(models::NewCOD4ServerStatus(capture.Host, capture.Port, 1s));
  return server.GetServerStatus();
}

Result<models::Capture> CaptureService::GetCaptureById(int64_t id) {
  return p->GetCapturesByID(id);
}

Result<> CaptureService::CheckStore() { return p->CheckCaptures(); }

Result<CaptureService::CaptureCounts> CaptureService::CountCaptures() {
  CaptureCounts counts;
  for (const models::Capture& capture : TRY(p->GetCaptures())) {
    ++(capture.Active ? counts.active : counts.inactive);
  }
  return counts;
}

std::shared_ptr<CaptureService> NewCaptureService(
    std::shared_ptr<models::Persistence> persistence) {
  return std::make_shared<CaptureService>(std::move(persistence));
}

}  // namespace services
