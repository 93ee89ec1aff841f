#include "platform/net/udp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/run_to_end.h"
#include "tools/gameserver_standin/standin.h"

namespace platform {
namespace {

namespace asio = boost::asio;
using gameserver_standin::Behaviour;
using gameserver_standin::StandIn;
using namespace std::chrono_literals;

constexpr std::string_view kStatusRequest = "\xFF\xFF\xFF\xFFgetstatus";

// A peer of the test's own: a blocking UDP socket on a free loopback port,
// which sees where each datagram came from and answers any address.
class Peer {
 public:
  Peer() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address_;
    bind(fd_, reinterpret_cast<sockaddr*>(&address_), length);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length);
    const timeval wait{.tv_sec = 2, .tv_usec = 0};  // a test that goes wrong still ends
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  Peer(const Peer&) = delete;
  ~Peer() { close(fd_); }

  std::string address() const { return "127.0.0.1:" + std::to_string(ntohs(address_.sin_port)); }

  // Waits for one datagram and returns its sender.
  sockaddr_in ReceiveFrom() {
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    std::array<char, 64> buffer{};
    EXPECT_GE(recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                       &length),
              0);
    return sender;
  }

  void SendTo(const sockaddr_in& to, std::string_view text) {
    sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

 private:
  int fd_;
  sockaddr_in address_{};
};

// Every datagram the socket receives until its reading ends, and how it ended.
asio::awaitable<std::pair<std::vector<std::string>, std::string>> ReadAll(UdpSocket& socket) {
  std::vector<std::string> datagrams;
  std::array<char, 64> buffer{};
  Result<size_t> received;
  while ((received = co_await socket.Receive(buffer)))
    datagrams.emplace_back(buffer.data(), *received);
  co_return std::pair{datagrams, received.error().message()};
}

TEST(UdpSocketTest, ConnectNamesWhatItCannotUse) {
  const struct {
    std::string_view network, address, error;
  } cases[] = {
      {"tcp", "127.0.0.1:28960", "unknown network tcp"},
      {"udp", "127.0.0.1", "address 127.0.0.1: missing port in address"},
      {"udp4", "127.0.0.1:70000", R"(invalid port "70000")"},
  };
  Peer peer;
  const Result<> ran = RunToEnd([&]() -> asio::awaitable<Result<>> {
    UdpSocket socket(co_await asio::this_coro::executor);
    for (const auto& c : cases) {
      // Each time the socket had a peer: a failed connect leaves it without one.
      EXPECT_TRUE(
          co_await socket.Connect("udp", peer.address(), std::chrono::steady_clock::now() + 1s));
      const Result<> connected =
          co_await socket.Connect(c.network, c.address, std::chrono::steady_clock::now() + 1s);
      EXPECT_FALSE(connected.has_value()) << c.address;
      if (!connected) {
        EXPECT_EQ(connected.error().message(), c.error);
      }
      socket.SetDeadline(std::chrono::steady_clock::now() + 1s);
      EXPECT_FALSE(co_await socket.Send(kStatusRequest)) << c.address;
    }
    co_return Result<>{};
  }());
  EXPECT_TRUE(ran.has_value());
}

// Datagrams that came in time are taken even when the reader comes to them
// after the deadline, each cut to the buffer; then the reading ends.
TEST(UdpSocketTest, TakesWhatArrivedInTimeAfterTheDeadline) {
  auto stand_in = StandIn::Start({.host = "127.0.0.1", .behaviour = Behaviour::kTwice});
  ASSERT_TRUE(stand_in.has_value()) << stand_in.error().message();
  const std::string address = (*stand_in)->address();
  const auto deadline = std::chrono::steady_clock::now() + 300ms;

  const Result<std::vector<size_t>> sizes =
      RunToEnd([&]() -> asio::awaitable<Result<std::vector<size_t>>> {
        UdpSocket socket(co_await asio::this_coro::executor);
        if (auto connected = co_await socket.Connect("udp", address, deadline); !connected) {
          co_return Fail(connected.error());
        }
        socket.SetDeadline(deadline);
        if (auto sent = co_await socket.Send(kStatusRequest); !sent) co_return Fail(sent.error());
        std::this_thread::sleep_until(deadline + 100ms);  // both answers wait in the socket
        std::vector<size_t> received_sizes;
        std::array<char, 16> buffer{};
        Result<size_t> received;
        while ((received = co_await socket.Receive(buffer))) received_sizes.push_back(*received);
        EXPECT_EQ(received.error().message(), "i/o timeout");
        co_return received_sizes;
      }());
  ASSERT_TRUE(sizes.has_value()) << sizes.error().message();
  EXPECT_EQ(*sizes, (std::vector<size_t>{16, 16}));
}

UdpSocket::Deadline Soon() { return std::chrono::steady_clock::now() + 300ms; }

// Connects `socket` to `address` and sends `text`.
asio::awaitable<void> Ask(UdpSocket& socket, const std::string& address, std::string_view text) {
  EXPECT_TRUE(co_await socket.Connect("udp", address, Soon()));
  socket.SetDeadline(Soon());
  EXPECT_TRUE(co_await socket.Send(text));
}

// B is asked and answers; the datagrams read from B until the deadline.
asio::awaitable<std::vector<std::string>> AskB(UdpSocket& socket, Peer& b) {
  co_await Ask(socket, b.address(), "to B");
  b.SendTo(b.ReceiveFrom(), "from B");
  auto [datagrams, end] = co_await ReadAll(socket);
  EXPECT_EQ(end, "i/o timeout");
  co_return datagrams;
}

// A answers only once the reading of it is over, while the socket still
// holds A's connection, and again once the socket has moved on to B, both to
// the address it asked A from and to the one it asks B from.
asio::awaitable<std::vector<std::string>> LateAnswersOfA(Peer& a, Peer& b) {
  UdpSocket socket(co_await asio::this_coro::executor);
  co_await Ask(socket, a.address(), "to A");
  const sockaddr_in asked_from_a = a.ReceiveFrom();
  EXPECT_EQ((co_await ReadAll(socket)).second, "i/o timeout");
  a.SendTo(asked_from_a, "late from A");
  std::this_thread::sleep_for(20ms);  // it waits in the socket, unread

  co_await Ask(socket, b.address(), "to B");
  a.SendTo(asked_from_a, "later from A");
  const sockaddr_in asked_from_b = b.ReceiveFrom();
  a.SendTo(asked_from_b, "from A to the new address");
  b.SendTo(asked_from_b, "from B");
  auto [datagrams, end] = co_await ReadAll(socket);
  EXPECT_EQ(end, "i/o timeout");
  co_return datagrams;
}

// The address of a port that was open a moment ago and is closed now.
std::string ClosedPort() {
  const Peer gone;
  return gone.address();
}

// A closed port is asked; its refusal arrives and is never read.
asio::awaitable<std::vector<std::string>> UnreadRefusal(Peer& b) {
  UdpSocket socket(co_await asio::this_coro::executor);
  co_await Ask(socket, ClosedPort(), "to a closed port");
  std::this_thread::sleep_for(20ms);
  co_return co_await AskB(socket, b);
}

// A closed port is asked and its refusal read.
asio::awaitable<std::vector<std::string>> ReadRefusal(Peer& b) {
  UdpSocket socket(co_await asio::this_coro::executor);
  co_await Ask(socket, ClosedPort(), "to a closed port");
  EXPECT_EQ((co_await ReadAll(socket)).second, "Connection refused");
  co_return co_await AskB(socket, b);
}

// One socket asks one peer, then B: nothing of the first reaches the reading
// of B.
TEST(UdpSocketTest, NothingOfOnePeerReachesTheNext) {
  Peer a;
  Peer b;
  const struct {
    std::string_view first;
    std::function<asio::awaitable<std::vector<std::string>>()> run;
  } cases[] = {
      {"a peer that answers late", [&] { return LateAnswersOfA(a, b); }},
      {"a closed port, its refusal unread", [&] { return UnreadRefusal(b); }},
      {"a closed port, its refusal read", [&] { return ReadRefusal(b); }},
  };
  for (const auto& c : cases) {
    const Result<std::vector<std::string>> read =
        RunToEnd([&]() -> asio::awaitable<Result<std::vector<std::string>>> {
          co_return co_await c.run();
        }());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, std::vector<std::string>{"from B"}) << c.first;
  }
}

}  // namespace
}  // namespace platform
