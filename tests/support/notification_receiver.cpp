#include "tests/support/notification_receiver.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace testing_support {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Reads one request from `stream` and answers it; a hang waits for `stopped`.
template <typename Stream>
void Exchange(
    Stream& stream,
    const std::function<NotificationReceiver::Answer(NotificationReceiver::Received)>& take,
    const std::function<void()>& wait_for_stop) {
  boost::beast::flat_buffer buffer;
  http::request<http::string_body> request;
  boost::system::error_code error;
  http::read(stream, buffer, request, error);
  if (error) return;
  const NotificationReceiver::Answer answer =
      take({.target = std::string(request.target()),
            .content_type = std::string(request[http::field::content_type]),
            .body = request.body()});
  if (answer.hang) {
    wait_for_stop();
    return;
  }
  const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) +
                            " Answer\r\nContent-Length: 2\r\nConnection: close\r\n" +
                            answer.headers + "\r\nok";
  asio::write(stream, asio::buffer(reply), error);
}

}  // namespace

struct NotificationReceiver::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopped = false;
  std::vector<Answer> script;
  size_t answered = 0;
  std::vector<Received> received;
  std::vector<std::thread> connections;
};

NotificationReceiver::NotificationReceiver(std::optional<Tls> tls)
    : state_(std::make_shared<State>()) {
  if (tls) {
    state_->tls.emplace(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(tls->certificate.string());
    state_->tls->use_private_key_file(tls->key.string(), asio::ssl::context::pem);
  }
  state_->acceptor.open(tcp::v4());
  state_->acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
  state_->acceptor.listen();
  state_->acceptor.non_blocking(true);
  accepting_ = std::thread([this] {
    for (;;) {
      {
        std::unique_lock lock(state_->mutex);
        if (state_->changed.wait_for(lock, std::chrono::milliseconds(5),
                                     [this] { return state_->stopped; })) {
          return;
        }
      }
      boost::system::error_code error;
      tcp::socket socket = state_->acceptor.accept(error);
      if (error) continue;
      socket.non_blocking(false);
      // A client that never finishes its request does not hold the receiver.
      const timeval limit{.tv_sec = 20, .tv_usec = 0};
      setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::lock_guard lock(state_->mutex);
      state_->connections.emplace_back(
          [this, socket = std::move(socket)]() mutable { Serve(socket.release()); });
    }
  });
}

NotificationReceiver::~NotificationReceiver() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->changed.notify_all();
  accepting_.join();
  for (std::thread& connection : state_->connections) connection.join();
}

void NotificationReceiver::Serve(int client) {
  tcp::socket socket(state_->io, tcp::v4(), client);
  auto take = [this](Received received) {
    std::lock_guard lock(state_->mutex);
    state_->received.push_back(std::move(received));
    state_->changed.notify_all();
    if (state_->script.empty()) return Answer{};
    return state_->script[std::min(state_->answered++, state_->script.size() - 1)];
  };
  auto wait_for_stop = [this] {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->stopped; });
  };
  if (!state_->tls) {
    Exchange(socket, take, wait_for_stop);
    return;
  }
  asio::ssl::stream<tcp::socket&> stream(socket, *state_->tls);
  boost::system::error_code error;
  stream.handshake(asio::ssl::stream_base::server, error);
  if (!error) Exchange(stream, take, wait_for_stop);
}

std::string NotificationReceiver::Url(const std::string& path) const {
  return std::string(state_->tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port()) + path;
}

void NotificationReceiver::Script(std::vector<Answer> answers) {
  std::lock_guard lock(state_->mutex);
  state_->script = std::move(answers);
  state_->answered = 0;
}

std::vector<NotificationReceiver::Received> NotificationReceiver::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

bool NotificationReceiver::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->received.size() >= count; });
}

NotificationReceiver::Tls MakeTestCertificates(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  const std::string commands =
      "cd '" + d +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=scorekeeper-test-ca "
      "-keyout ca.key -out ca.pem 2>/dev/null && "
      "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key "
      "-out server.csr 2>/dev/null && "
      "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > san.ext && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
      "-extfile san.ext -out server.pem 2>/dev/null";
  if (std::system(commands.c_str()) != 0)
    throw std::runtime_error("openssl could not make certificates");
  return {.certificate = dir / "server.pem", .key = dir / "server.key"};
}

}  // namespace testing_support
