#include "platform/net/shared_io.h"

namespace platform {

boost::asio::thread_pool& SharedIo() {
  static boost::asio::thread_pool threads(kSharedIoThreads);
  return threads;
}

}  // namespace platform
