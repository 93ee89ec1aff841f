#include "tools/gameserver_standin/standin.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace gameserver_standin {
namespace {

constexpr std::string_view kStatusRequest = "\xFF\xFF\xFF\xFFgetstatus";
constexpr size_t kOversizedLength = 9216;
constexpr size_t kFloodLength = 160'000;
constexpr size_t kFloodDatagram = 4000;

platform::Error SystemError(std::string_view what) {
  return platform::Error::Other(fmt::format("{}: {}", what, std::system_category().message(errno)));
}

// The socket address of a numeric `host` and `port`.
platform::Result<std::pair<sockaddr_storage, socklen_t>> NumericAddress(const std::string& host,
                                                                        uint16_t port) {
  sockaddr_storage storage{};
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    return std::pair{storage, static_cast<socklen_t>(sizeof(sockaddr_in))};
  }
  if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    return std::pair{storage, static_cast<socklen_t>(sizeof(sockaddr_in6))};
  }
  return platform::Fail(
      platform::Error::Other(fmt::format("host \"{}\" is no numeric IP address", host)));
}

uint16_t PortOf(const sockaddr_storage& address) {
  return ntohs(address.ss_family == AF_INET6
                   ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                   : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

std::string PeerText(const sockaddr_storage& peer) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (peer.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text.data(),
              text.size());
    return fmt::format("[{}]:{}", text.data(), PortOf(peer));
  }
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text.data(),
            text.size());
  return fmt::format("{}:{}", text.data(), PortOf(peer));
}

// Filler lines that no parser reads as a player, `length` bytes in all.
std::string FillerText(size_t length) {
  std::string filler;
  while (filler.size() < length) filler += "flood flood flood flood flood flood flood flood\n";
  filler.resize(length);
  return filler;
}

}  // namespace

platform::Result<std::unique_ptr<StandIn>> StandIn::Start(StandInOptions options) {
  auto [address, length] = TRY(NumericAddress(options.host, options.port));
  const int socket_fd = socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return platform::Fail(SystemError("socket"));
  if (bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const platform::Error error = SystemError(fmt::format("bind {}", options.host));
    close(socket_fd);
    return platform::Fail(error);
  }
  const int wake_fd = eventfd(0, EFD_CLOEXEC);
  if (wake_fd < 0) {
    const platform::Error error = SystemError("eventfd");
    close(socket_fd);
    return platform::Fail(error);
  }
  if (options.match.start == Clock::time_point()) {
    options.match.start = std::chrono::floor<std::chrono::seconds>(Clock::now());
  }
  std::unique_ptr<StandIn> stand_in(
      new StandIn(std::move(options), socket_fd, wake_fd, PortOf(address)));
  stand_in->thread_ = std::thread([raw = stand_in.get()] { raw->Serve(); });
  return stand_in;
}

StandIn::StandIn(StandInOptions options, int socket_fd, int wake_fd, uint16_t port)
    : host_(std::move(options.host)),
      match_(options.match),
      on_request_(std::move(options.on_request)),
      socket_fd_(socket_fd),
      wake_fd_(wake_fd),
      port_(port),
      behaviour_(options.behaviour),
      custom_reply_(std::move(options.custom_reply)) {}

StandIn::~StandIn() {
  eventfd_write(wake_fd_, 1);  // fails only on counter overflow, when Serve is awake anyway
  thread_.join();
  close(wake_fd_);
  close(socket_fd_);
}

std::string StandIn::address() const {
  return host_.find(':') == std::string::npos ? fmt::format("{}:{}", host_, port_)
                                              : fmt::format("[{}]:{}", host_, port_);
}

std::string StandIn::ReplyAt(Clock::time_point now) const { return StatusReply(match_.At(now)); }

void StandIn::SetBehaviour(Behaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = behaviour;
}

void StandIn::SetCustomReply(std::string reply) {
  std::lock_guard lock(mutex_);
  behaviour_ = Behaviour::kCustom;
  custom_reply_ = std::move(reply);
}

std::vector<std::string> StandIn::Answer(std::string& map) const {
  MatchState state = match_.At(Clock::now());
  map = state.map;
  std::lock_guard lock(mutex_);
  switch (behaviour_) {
    case Behaviour::kMatch:
      return {StatusReply(state)};
    case Behaviour::kTwice:
      return {StatusReply(state), StatusReply(state)};
    case Behaviour::kNoPlayers:
      state.players.clear();
      return {StatusReply(state)};
    case Behaviour::kWhiteSpace:
      return {" \t\r\n \n"};
    case Behaviour::kSilent:
      return {};
    case Behaviour::kOversized: {
      std::string reply = StatusReply(state);
      reply.resize(kOversizedLength, ' ');
      return {reply};
    }
    case Behaviour::kFlood: {
      std::vector<std::string> datagrams = {StatusReply(state)};
      for (size_t sent = datagrams[0].size(); sent < kFloodLength; sent += kFloodDatagram) {
        datagrams.push_back(FillerText(std::min(kFloodDatagram, kFloodLength - sent)));
      }
      return datagrams;
    }
    case Behaviour::kCustom:
      return {custom_reply_};
  }
  return {};
}

void StandIn::Serve() {
  std::array<char, 2048> request{};
  for (;;) {
    std::array<pollfd, 2> entries = {pollfd{.fd = socket_fd_, .events = POLLIN, .revents = 0},
                                     pollfd{.fd = wake_fd_, .events = POLLIN, .revents = 0}};
    if (poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) return;
    if (entries[0].revents == 0) continue;

    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    const ssize_t received = recvfrom(socket_fd_, request.data(), request.size(), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&peer), &peer_length);
    if (received < 0) continue;  // a stray error from an earlier peer; keep serving
    const std::string_view datagram(request.data(), static_cast<size_t>(received));
    if (!datagram.starts_with(kStatusRequest)) continue;

    ++requests_;
    std::string map;
    for (const std::string& answer : Answer(map)) {
      // A lost answer is what UDP allows; the requester times out.
      sendto(socket_fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer),
             peer_length);
    }
    if (on_request_) on_request_(PeerText(peer), map);
  }
}

}  // namespace gameserver_standin
