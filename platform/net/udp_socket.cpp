#include "platform/net/udp_socket.h"

#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/net/address_error.h"
#include "platform/net/host_port.h"
#include "platform/net/port.h"
#include "platform/net/resolve.h"

namespace platform {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

Error SystemError(int errnum) { return Error::Other(std::system_category().message(errnum)); }

Error Timeout() { return Error::Other("i/o timeout"); }

// How many datagrams that are already there are read past the deadline.
constexpr int kLateReads = 64;

Result<int> FamilyOf(std::string_view network) {
  if (network == "udp") return AF_UNSPEC;
  if (network == "udp4") return AF_INET;
  if (network == "udp6") return AF_INET6;
  return Fail(Error::Other(fmt::format("unknown network {}", network)));
}

// A socket for `candidate` connected to it, or the errno of the failure.
std::expected<int, int> Connect(const addrinfo& candidate) {
  const int fd = socket(candidate.ai_family, candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        candidate.ai_protocol);
  if (fd < 0) return std::unexpected(errno);
  if (connect(fd, candidate.ai_addr, candidate.ai_addrlen) != 0) {
    const int failure = errno;
    close(fd);
    return std::unexpected(failure);
  }
  return fd;
}

}  // namespace

asio::awaitable<Result<UdpSocket>> UdpSocket::Dial(std::string_view network,
                                                   std::string_view address, Deadline deadline) {
  const Result<int> family = FamilyOf(network);
  if (!family) co_return Fail(family.error());
  const Result<HostPort> host_port = SplitAddress(address);
  if (!host_port) co_return Fail(host_port.error());
  const Result<uint16_t> port = ParsePort(host_port->port, SOCK_DGRAM);
  if (!port) co_return Fail(port.error());
  const Result<AddressList> candidates =
      co_await Resolve(std::string(host_port->host), *port, *family, SOCK_DGRAM, deadline);
  if (!candidates) co_return Fail(candidates.error());

  auto state = std::make_shared<State>(co_await asio::this_coro::executor);
  int last_errno = 0;
  for (const addrinfo* candidate = candidates->get(); candidate; candidate = candidate->ai_next) {
    const std::expected<int, int> fd = Connect(*candidate);
    if (!fd) {
      last_errno = fd.error();
      continue;
    }
    boost::system::error_code error;
    state->socket.assign(candidate->ai_family == AF_INET6 ? udp::v6() : udp::v4(), *fd, error);
    if (!error) co_return UdpSocket(std::move(state));
    close(*fd);
    last_errno = error.value();
  }
  co_return Fail(
      AddressError(fmt::format("dial {}", network), address, SystemError(last_errno).message()));
}

UdpSocket::~UdpSocket() {
  if (state_ == nullptr) return;  // moved from
  boost::system::error_code ignored;
  state_->timer.cancel();
  state_->socket.close(ignored);
}

void UdpSocket::SetDeadline(Deadline deadline) {
  state_->deadline = deadline;
  state_->timer.expires_at(deadline);
  state_->timer.async_wait([state = state_](const boost::system::error_code& error) {
    if (error) return;  // cancelled: the socket is closed or the deadline moved
    boost::system::error_code ignored;
    state->socket.cancel(ignored);
  });
}

Result<> UdpSocket::Outcome(const boost::system::error_code& error) const {
  // A cancel comes only from the deadline; an operation that completed just as
  // the deadline passed counts as in time.
  if (error == asio::error::operation_aborted) return Fail(Timeout());
  if (error) return Fail(Error::Other(error.message()));
  return {};
}

asio::awaitable<Result<>> UdpSocket::Send(std::string_view datagram) {
  if (std::chrono::steady_clock::now() >= state_->deadline) co_return Fail(Timeout());
  boost::system::error_code error;
  co_await state_->socket.async_send(asio::buffer(datagram.data(), datagram.size()),
                                     asio::redirect_error(asio::use_awaitable, error));
  co_return Outcome(error);
}

Result<size_t> UdpSocket::ReceiveQueued(std::span<char> buffer) {
  // A peer that keeps sending would otherwise keep the reading going.
  if (++state_->late_reads > kLateReads) return Fail(Timeout());
  boost::system::error_code error;
  state_->socket.non_blocking(true, error);
  const size_t received =
      state_->socket.receive(asio::buffer(buffer.data(), buffer.size()), 0, error);
  if (error == asio::error::would_block) return Fail(Timeout());
  if (error) return Fail(Error::Other(error.message()));
  return received;
}

asio::awaitable<Result<size_t>> UdpSocket::Receive(std::span<char> buffer) {
  // Past the deadline only what has already arrived is read: the thread may
  // come late to a reply that came in time. The timer's cancel finds nothing
  // to cancel when it runs between two reads, hence the look at the clock.
  if (std::chrono::steady_clock::now() >= state_->deadline) co_return ReceiveQueued(buffer);
  boost::system::error_code error;
  const size_t received = co_await state_->socket.async_receive(
      asio::buffer(buffer.data(), buffer.size()), asio::redirect_error(asio::use_awaitable, error));
  if (error == asio::error::operation_aborted) co_return ReceiveQueued(buffer);
  if (auto outcome = Outcome(error); !outcome) co_return Fail(outcome.error());
  co_return received;
}

}  // namespace platform
