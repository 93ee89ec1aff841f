#include "models/cod4server_resolve.h"

#include <fmt/format.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/quote.h"

namespace models {
namespace {

struct Lookup {
  int status = 0;
  int system_errno = 0;  // errno of the lookup when status is EAI_SYSTEM
  AddressList addresses;
};

Lookup RunLookup(const std::string& host, const std::string& port, int family, int flags) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  Lookup lookup;
  lookup.status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  lookup.system_errno = errno;
  lookup.addresses.reset(found);
  return lookup;
}

// A lookup on a detached thread; the state is shared so that whichever side
// lets go last frees it, and with it the addresses.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Lookup> lookup;
};

platform::Result<Lookup> LookupWithin(const std::string& host, const std::string& port, int family,
                                      std::chrono::steady_clock::time_point deadline) {
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, host, port, family] {
      Lookup lookup = RunLookup(host, port, family, 0);
      std::lock_guard lock(pending->mutex);
      pending->lookup = std::move(lookup);
      pending->finished.notify_one();
    }).detach();
  } catch (const std::system_error& error) {
    return platform::Fail(platform::Error::Other(fmt::format("lookup {}: {}", host, error.what())));
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->finished.wait_until(lock, deadline, [&] { return pending->lookup.has_value(); })) {
    return platform::Fail(platform::Error::Other(fmt::format("lookup {}: i/o timeout", host)));
  }
  return std::move(*pending->lookup);
}

// Whether `port` is a number past the largest port; texts that are no number
// are service names.
bool IsNumberOutOfPortRange(const std::string& port) {
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  int value = 0;
  for (const char digit : port) {
    value = value * 10 + (digit - '0');
    if (value > 65535) return true;
  }
  return false;
}

}  // namespace

platform::Result<AddressList> ResolveDatagram(const std::string& host, const std::string& port,
                                              int family,
                                              std::chrono::steady_clock::time_point deadline) {
  // The resolver reads C strings: past a NUL byte it would see another text.
  if (IsNumberOutOfPortRange(port) || port.find('\0') != std::string::npos) {
    return platform::Fail(
        platform::Error::Other(fmt::format("invalid port {}", platform::Quote(port))));
  }
  if (host.find('\0') != std::string::npos) {
    return platform::Fail(
        platform::Error::Other(fmt::format("lookup {}: invalid host", platform::Quote(host))));
  }
  // A numeric address needs no resolver, so it is read on the calling thread.
  Lookup lookup = RunLookup(host, port, family, AI_NUMERICHOST);
  if (lookup.status == EAI_NONAME) lookup = TRY(LookupWithin(host, port, family, deadline));
  if (lookup.status == EAI_SERVICE) {
    return platform::Fail(platform::Error::Other(fmt::format("unknown port \"{}\"", port)));
  }
  if (lookup.status != 0) {
    const std::string cause = lookup.status == EAI_SYSTEM
                                  ? std::system_category().message(lookup.system_errno)
                                  : gai_strerror(lookup.status);
    return platform::Fail(platform::Error::Other(fmt::format("lookup {}: {}", host, cause)));
  }
  return std::move(lookup.addresses);
}

}  // namespace models
