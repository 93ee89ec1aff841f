#include "platform/net/udp_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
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

TEST(UdpSocketTest, DialNamesWhatItCannotUse) {
  const struct {
    std::string_view network, address, error;
  } cases[] = {
      {"tcp", "127.0.0.1:28960", "unknown network tcp"},
      {"udp", "127.0.0.1", "address 127.0.0.1: missing port in address"},
      {"udp4", "127.0.0.1:70000", R"(invalid port "70000")"},
  };
  for (const auto& c : cases) {
    const Result<> dialed = RunToEnd([&]() -> asio::awaitable<Result<>> {
      Result<UdpSocket> socket =
          co_await UdpSocket::Dial(c.network, c.address, std::chrono::steady_clock::now() + 1s);
      if (!socket) co_return Fail(socket.error());
      co_return Result<>{};
    }());
    ASSERT_FALSE(dialed.has_value()) << c.address;
    EXPECT_EQ(dialed.error().message(), c.error);
  }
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
        Result<UdpSocket> socket = co_await UdpSocket::Dial("udp", address, deadline);
        if (!socket) co_return Fail(socket.error());
        socket->SetDeadline(deadline);
        if (auto sent = co_await socket->Send(kStatusRequest); !sent) co_return Fail(sent.error());
        std::this_thread::sleep_until(deadline + 100ms);  // both answers wait in the socket
        std::vector<size_t> received_sizes;
        std::array<char, 16> buffer{};
        Result<size_t> received;
        while ((received = co_await socket->Receive(buffer))) received_sizes.push_back(*received);
        EXPECT_EQ(received.error().message(), "i/o timeout");
        co_return received_sizes;
      }());
  ASSERT_TRUE(sizes.has_value()) << sizes.error().message();
  EXPECT_EQ(*sizes, (std::vector<size_t>{16, 16}));
}

}  // namespace
}  // namespace platform
