#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "models/capture.h"
#include "models/cod4server.h"
#include "models/persistence.h"
#include "platform/error.h"

namespace services {

using platform::Result;

// The layer between the request handlers and the store; it holds no state of
// its own, so any number of requests may use it at once.
class CaptureService {
 public:
  explicit CaptureService(std::shared_ptr<models::Persistence> p) : p(std::move(p)) {}

  // Stores a new capture and writes its id into capture.ID. A name already in
  // use fails with a kNameTaken error.
  Result<> CreateCapture(models::Capture& capture);

  // Deletes a capture; deleting an id that does not exist is not an error.
  Result<> DeleteCapture(int64_t id);

  // The captures that are active, in the store's order; none is an empty list.
  Result<std::vector<models::Capture>> GetActiveCapures();

  // Asks the capture's game server for its status, waiting one second for the
  // answer. An empty host or port fails with "server or port is empty" before
  // any traffic.
  Result<models::CoD4ServerStatus> GetServerStatus(const models::Capture& capture);

  // One capture with its map scores and their scores; a missing id fails
  // with kNotFound.
  Result<models::Capture> GetCaptureById(int64_t id);

  // Whether the store can read its captures; fails with the store's error.
  Result<> CheckStore();

  // How many readable captures are active and how many are not.
  struct CaptureCounts {
    size_t active = 0;
    size_t inactive = 0;
  };
  Result<CaptureCounts> CountCaptures();

 private:
  std::shared_ptr<models::Persistence> p;
};

// The service over the store `persistence`, shared by every request.
std::shared_ptr<CaptureService> NewCaptureService(std::shared_ptr<models::Persistence> persistence);

}  // namespace services
