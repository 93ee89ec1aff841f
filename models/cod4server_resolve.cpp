#include "models/cod4server_resolve.h"

#include <fmt/format.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/quote.h"

namespace models {
namespace {

namespace asio = boost::asio;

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

// A lookup on a detached thread, shared so that whichever side lets go last
// frees it, and with it the addresses. While the coroutine waits, `waiter`
// and `timer` say where to wake it; the coroutine clears both before it goes
// on, so the thread never touches an executor or timer that may be gone.
struct PendingLookup {
  std::mutex mutex;
  std::optional<Lookup> lookup;
  std::optional<asio::any_io_executor> waiter;
  asio::steady_timer* timer = nullptr;
};

void Finish(const std::shared_ptr<PendingLookup>& pending, Lookup lookup) {
  std::lock_guard lock(pending->mutex);
  pending->lookup = std::move(lookup);
  if (!pending->waiter) return;
  // The cancel runs on the waiter's executor, where the timer is used.
  asio::post(*pending->waiter, [pending] {
    std::lock_guard lock(pending->mutex);
    if (pending->timer != nullptr) pending->timer->cancel();
  });
}

asio::awaitable<platform::Result<Lookup>> LookupWithin(
    const std::string& host, const std::string& port, int family,
    std::chrono::steady_clock::time_point deadline) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, deadline);
  auto pending = std::make_shared<PendingLookup>();
  {
    std::lock_guard lock(pending->mutex);
    pending->waiter = executor;
    pending->timer = &timer;
  }
  try {
    std::thread([pending, host, port, family] {
      Finish(pending, RunLookup(host, port, family, 0));
    }).detach();
  } catch (const std::system_error& error) {
    co_return platform::Fail(
        platform::Error::Other(fmt::format("lookup {}: {}", host, error.what())));
  }
  boost::system::error_code ignored;  // expiry and the thread's cancel both end the wait
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));

  std::lock_guard lock(pending->mutex);
  pending->waiter.reset();
  pending->timer = nullptr;
  if (!pending->lookup) {
    co_return platform::Fail(platform::Error::Other(fmt::format("lookup {}: i/o timeout", host)));
  }
  co_return std::move(*pending->lookup);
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

asio::awaitable<platform::Result<AddressList>> ResolveDatagram(
    std::string host, std::string port, int family,
    std::chrono::steady_clock::time_point deadline) {
  // The resolver reads C strings: past a NUL byte it would see another text.
  if (IsNumberOutOfPortRange(port) || port.find('\0') != std::string::npos) {
    co_return platform::Fail(
        platform::Error::Other(fmt::format("invalid port {}", platform::Quote(port))));
  }
  if (host.find('\0') != std::string::npos) {
    co_return platform::Fail(
        platform::Error::Other(fmt::format("lookup {}: invalid host", platform::Quote(host))));
  }
  // A numeric address needs no resolver, so it is read at once.
  Lookup lookup = RunLookup(host, port, family, AI_NUMERICHOST);
  if (lookup.status == EAI_NONAME) {
    platform::Result<Lookup> resolved = co_await LookupWithin(host, port, family, deadline);
    if (!resolved) co_return platform::Fail(std::move(resolved).error());
    lookup = std::move(*resolved);
  }
  if (lookup.status == EAI_SERVICE) {
    co_return platform::Fail(platform::Error::Other(fmt::format("unknown port \"{}\"", port)));
  }
  if (lookup.status != 0) {
    const std::string cause = lookup.status == EAI_SYSTEM
                                  ? std::system_category().message(lookup.system_errno)
                                  : gai_strerror(lookup.status);
    co_return platform::Fail(platform::Error::Other(fmt::format("lookup {}: {}", host, cause)));
  }
  co_return std::move(lookup.addresses);
}

}  // namespace models
